/*
 * Builds the program's dialogs in a fixed order, puts each into a state worth picturing and
 * returns them with those of the desktop side. Simple dialogs are made in MakeDialogSamples
 * itself, while the transfer and busy dialogs have helpers that set their log, bars and counters
 * by hand, as no run is there to do it. The transfer dialog also needs an entry, rules, a tree and
 * a stack, which SampleRun holds for as long as the dialog exists.
 */
#include "dialog_samples.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "busy_dlg.h"
#include "confirm_word_dlg.h"
#include "connection_entry.h"
#include "connections_dlg.h"
#include "desktop_samples.h"
#include "dialog_text.h"
#include "ftp_far_side.h"
#include "message_dlg.h"
#include "name_dlg.h"
#include "site_operation.h"
#include "site_rules.h"
#include "texts.h"
#include "transfer_dlg.h"
#include "transfer_sink.h"
#include "trust_certificate_dlg.h"
#include "tree.h"

namespace orv {

namespace {

// What a sample transfer dialog shows without running: an entry, a tree and a stack that live
// as long as the dialog (a child of it, destroyed after the dialog's run).
class SampleRun : public QObject {
public:
    SampleRun() {
        entry.serverUrl = "ftp.example.org";
        entry.login = "webmaster";
    }
    ConnectionEntry entry;
    SiteRules rules;
    memodir root{4, nullptr, std::string{}, 0, 0, 0, 0.0, 0.0};
    OperationStack stack;
};

// Hands the widget back so that a dialog can be built, named and added to the list in one
// expression.
QWidget* Named(QWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QWidget* SampleTransfer(QWidget* parent) {
    auto* sample = new SampleRun;
    // The target is made from the members of `sample`, which therefore has to exist before the
    // dialog. The drive map is empty, so no letter leads to a folder.
    auto* dialog = new CTransferDlg(RunTarget{sample->entry, sample->rules, sample->root, sample->stack}, 1,
                                    std::make_shared<StandardFarSides>(DriveMap{}), parent);
    // Qt deletes children in the QObject destructor, after the dialog's own destructor, so the
    // dialog can still reach the sample while it is being destroyed.
    sample->setParent(dialog);
    // The lines a run logs, in the current language.
    const std::pair<int, const char*> lines[] = {
        {161, "ftp.example.org"},
        {163, "192.0.2.10"},
        {0, "220 Welcome to the example FTP service"},
        {120, "www"},
        {115, "/home/me/site/index.html"},
        {115, "/home/me/site/news/2024.html"},
        {114, "news/photos"},
        {115, "/home/me/site/news/photos/harbour.jpg"},
    };
    // Text 0 marks a line logged as it stands, such as the server's "220 Welcome" reply. With
    // another number the value fills that text's "%s", so {115, "/home/me/site/index.html"}
    // becomes text 115 with the path in it.
    for (const auto& [textId, value] : lines)
        dialog->AppendLog(textId ? FormatText(LoadText(textId), value) : value);
    dialog->FlushLog();
    qobject_cast<QPlainTextEdit*>(dialog->Control(1030))
        ->setPlainText(QStringLiteral("/home/me/site/news/photos/harbour.jpg"));
    dialog->ShowStatus(kStatusFileChunks, 180);
    // QProgressBar ignores a value outside its range, and 112 is above its default maximum of 100,
    // so a wider range must be in force before this line.
    dialog->Bar(1028)->setValue(112);
    dialog->Bar(1027)->setRange(0, 24);
    // Set after the range: 9 of 24 fills three eighths of the bar.
    dialog->Bar(1027)->setValue(9);
    qobject_cast<QLabel*>(dialog->Control(1032))->setText(QStringLiteral("114688"));
    qobject_cast<QLabel*>(dialog->Control(1034))->setText(QStringLiteral("2316402"));
    qobject_cast<QLabel*>(dialog->Control(1035))->setText(QString::fromStdString(FormatRunTime(41250)));
    qobject_cast<QLabel*>(dialog->Control(1033))->setText(QString::fromStdString(FormatRunTime(120)));
    return Named(dialog, "transfer");
}

QWidget* SampleBusy(QWidget* parent) {
    auto* dialog = new CBusyDlg(parent);
    BusyRange(40, dialog);
    BusyText(QStringLiteral("news/photos/2024/harbour"), dialog);
    // Handles the events queued so far before the bars get their values, so none of them can
    // overwrite 60 and 14 afterwards.
    QCoreApplication::processEvents();
    dialog->Bar(0)->setValue(60);
    dialog->Bar(1)->setValue(14);
    return Named(dialog, "busy");
}

}  // namespace

QList<QWidget*> MakeDialogSamples(QWidget* parent) {
    QList<QWidget*> samples;
    samples << Named(
        new CMessageDlg(DialogText(762).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), parent),
        "message");
    samples << Named(new CNameDlg(DialogText(249), QStringLiteral("photos"), parent), "name");
    samples << SampleBusy(parent);
    auto* confirm = new CConfirmWordDlg(ConfirmPrompt(113, QStringLiteral("UPLOAD")), parent);
    // Only part of the word asked for, so the dialog is pictured with the confirmation still
    // incomplete.
    confirm->TypedEdit()->setText(QStringLiteral("UPL"));
    samples << Named(confirm, "confirm");
    samples << Named(new CConnectionsDlg(parent), "connections");
    samples << Named(new CTrustCertificateDlg(QStringLiteral("ftp.example.net"),
                                              QStringLiteral("3A:9F:07:C2:5E:D1:44:8B:19:E6:0C:7A:B2:53:F8:21:"
                                                             "6D:A0:95:3E:C7:12:4F:8E:D9:60:B5:2C:71:E8:0A:4D"),
                                              parent),
                     "trustCertificate");
    samples << SampleTransfer(parent);
    samples << MakeDesktopDialogSamples(parent);
    return samples;
}

}  // namespace orv
