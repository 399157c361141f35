#include "qt_ui_host.h"

#include <QApplication>
#include <QTimer>

#include "busy_dlg.h"
#include "dialog_text.h"
#include "entry_options.h"
#include "entry_paths.h"
#include "ftp_url.h"
#include "ftp_far_side.h"
#include "main_frame.h"
#include "message_dlg.h"
#include "transfer_dlg.h"
#include "trust_certificate_dlg.h"
#include "vasko_app.h"
#include "vasko_doc.h"

namespace orv {

namespace {

constexpr int kTextConflictsLeft = 990;

std::shared_ptr<FarSideFactory>& FarSides() {
    static std::shared_ptr<FarSideFactory> factory;
    return factory;
}

}  // namespace

void QtUiHost::SetFarSides(std::shared_ptr<FarSideFactory> factory) {
    FarSides() = std::move(factory);
}

void QtUiHost::showMessage(int textId) {
    ShowMessageId(textId, m_parent);
}

void QtUiHost::showMessageFormat(int textId, std::string_view argument) {
    ShowMessageFormat(textId, QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size())),
                      m_parent);
}

void QtUiHost::beginBusy() {
    BusyOpen();
}

void QtUiHost::busyText(std::string_view text) {
    const QString folder = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    BusyText(folder);
    // Status pane 1227: the last folder read.
    if (CMainFrame* frame = App().MainFrame()) frame->ShowLastFolderRead(folder);
}

void QtUiHost::endBusy() {
    BusyClose();
}

TransferResult QtUiHost::runTransfers(CVaskoDoc& doc, int attempts) {
    if (!doc.Root()) return {};
    std::shared_ptr<FarSideFactory> factory = FarSides();
    // Unattended, an entry's first TLS certificate is pinned rather than asked about.
    if (!factory) factory = std::make_shared<StandardFarSides>(App().Drives(), false, SocketApi::Posix(), App().Unattended());
    TransferResult result = RunOnce(doc, attempts, factory);
    // A refused certificate the person now trusts: pinned for this entry, and the run goes again.
    if (!result.ok && !result.untrustedCertificate.empty() && TrustCertificate(doc, result.untrustedCertificate))
        result = RunOnce(doc, attempts, factory);
    // A run without errors closes its dialog by itself: files it left alone would go unseen.
    // Said once the document has shown the run's outcome, not over an empty view.
    if (result.ok && result.conflicts > 0 && !App().Unattended()) {
        const QString text = DialogTextFormat(kTextConflictsLeft, QString::number(result.conflicts));
        QWidget* parent = m_parent;
        QTimer::singleShot(0, parent ? static_cast<QObject*>(parent) : qApp, [text, parent] { ShowMessage(text, parent); });
    }
    return result;
}

TransferResult QtUiHost::RunOnce(CVaskoDoc& doc, int attempts, const std::shared_ptr<FarSideFactory>& factory) {
    CTransferDlg dialog(doc, attempts, factory, m_parent);
    dialog.exec();
    const TransferResult result = dialog.Result();
    App().NoteTransferResult(result);
    return result;
}

bool QtUiHost::TrustCertificate(CVaskoDoc& doc, const std::string& fingerprint) {
    ConnectionEntry& entry = doc.Entry();
    FtpServerAddress address;
    const QString host = QString::fromStdString(ParseServerUrl(entry.serverUrl, &address) ? address.host : entry.serverUrl);
    if (!AskTrustCertificate(host, QString::fromStdString(fingerprint), m_parent)) return false;
    EntryOptions options = entry.options;
    options.tlsPin = fingerprint;
    std::string error;
    if (!SaveEntryOptions(OptionsFilePath(EntryFolderPath(doc.AppRoot(), entry.name)), options, &error)) {
        ShowMessage(QString::fromStdString(error), m_parent);
        return false;
    }
    entry.options = options;
    return true;
}

bool QtUiHost::confirmMassErase(const CVaskoDoc& doc, const EraseCheck& check) {
    return App().ConfirmMassErase(check, QString::fromStdString(doc.Entry().localFolder), m_parent);
}

void QtUiHost::postCommand(int command) {
    if (CMainFrame* frame = App().MainFrame()) frame->PostCommand(command);
}

void QtUiHost::lastDocumentClosed() {
    App().SetCommandMode(1);
}

}  // namespace orv
