// The unattended update of one entry (Orvesta ENTRY) and its dry run (Orvesta --todo ENTRY).
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "entry_lock.h"
#include "entry_paths.h"
#include "main_frame.h"
#include "ui_host.h"
#include "vasko_app.h"
#include "vasko_doc.h"

namespace orv {

namespace {

constexpr int kTextCannotOpen = 3009;

QString Text(int id, const QString& argument) {
    return QString::fromStdString(FormatText(LoadText(id), argument.toStdString()));
}

// An entry is a folder of the root whose name does not begin with "0".
bool EntryExists(const QString& root, const QString& name) {
    if (name.isEmpty() || name.startsWith(u'0') || name.contains(u'/') || name == u"." || name == u"..")
        return false;
    return QFileInfo(root + u'/' + name).isDir();
}

// The dry run shows nothing and never connects: messages go to standard error.
class ReportHost final : public UiHost {
public:
    void showMessage(int textId) override {
        std::fprintf(stderr, "%s\n", LoadText(textId).c_str());
        if (m_failedText == 0) m_failedText = textId;
    }
    void busyText(std::string_view) override {}
    TransferResult runTransfers(CVaskoDoc&, int) override { return {}; }
    int m_failedText = 0;
};

}  // namespace

void CVaskoApp::RunBatch() {
    m_settings.dossNom = m_argument;
    auto going = [this] { return m_unattendedStatus == kExitOk && m_stopSignal == 0; };
    // The manager would wait for a person when no entry has that name: the run ends here instead.
    std::string holder;
    if (!EntryExists(Root(), m_argument)) {
        FailUnattended(kExitEntryNotOpened, Text(kTextNoSuchEntry, m_argument));
    } else if (EntryLock().Acquire(SnapshotFilePath(Root().toStdString(), m_argument.toStdString()),
                                   &holder) == LockResult::Busy) {
        // The manager would show the entry in use and wait: the holder is named instead.
        FailUnattended(kExitEntryLocked, Text(kTextEntryLocked, QString::fromStdString(holder)));
    } else if (!OpenThroughManager(false) && going()) {
        FailUnattended(kExitEntryNotOpened, Text(kTextCannotOpen, m_argument));
    }
    if (going()) (void)m_mainFrame->RunCommand(kCommandImportInfos);
    if (going()) (void)m_mainFrame->RunCommand(kCommandUpdateAll);
    (void)m_mainFrame->RunCommand(kCommandExit);
    QCoreApplication::exit(0);
}

int CVaskoApp::RunTodo(const QString& entry) {
    if (!EntryExists(Root(), entry)) {
        std::fprintf(stderr, "%s\n", Text(kTextNoSuchEntry, entry).toUtf8().constData());
        return kExitEntryNotOpened;
    }
    ReportHost host;
    const std::string root = Root().toStdString();
    CVaskoDoc doc(host, root, entry.toStdString(), SnapshotFilePath(root, entry.toStdString()));
    doc.SetReadOnly(true);  // a dry run beside a window or a run: it reads, takes no lock, writes nothing
    if (!doc.OnOpenDocument() || !doc.Root())
        return StatusOfText(host.m_failedText ? host.m_failedText : kTextCannotOpen);
    memofik* node = doc.Root();
    std::string text;
    doc.BuildReport(text, &node, 1, kNoReportLimit);  // a script wants it whole, unlike the window
    // The report's lines end with CR LF, as the window's to-do box wants them; scripts want LF.
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    if (out.empty() || out.back() != '\n') out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace orv
