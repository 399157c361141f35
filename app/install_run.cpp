// The first-run installation: with the installation dialog, or without a window (--install).
#include <cstdio>

#include "dialog_text.h"
#include "example_entry.h"
#include "install_dlg.h"
#include "installation.h"
#include "main_frame.h"
#include "message_dlg.h"
#include "program_group.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kTextGroupMade = 759;
constexpr int kTextCancelled = 760;
constexpr int kTextInstalledIn = 3004;
constexpr int kTextExampleIs = 3005;
constexpr int kTextCannotWrite = 3018;

// Flushed at once, so that lines sent to standard output and standard error keep their order when
// both end in the same log.
void PrintLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

}  // namespace

// Only gathers the messages of ProgramGroup and shows none: RunInstallation puts each in a message
// dialog, InstallWithoutWindow prints each to standard error.
QStringList CVaskoApp::MakeProgramGroup() const {
    const std::vector<std::string> messages =
        ProgramGroup(true, CurrentProgramGroup(Root().toStdString(), m_programPath.toStdString()));
    QStringList out;
    for (const std::string& m : messages) out << QString::fromStdString(m);
    return out;
}

// False only when the dialog is cancelled; a failed example is shown and the result stays true.
// Root() is read after the dialog has been accepted, since its OK is what stores the chosen root.
bool CVaskoApp::RunInstallation() {
    CInstallDlg dialog(m_mainFrame);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (!confirmed) {
        ShowMessageId(kTextCancelled, m_mainFrame);
        return false;
    }
    for (const QString& message : MakeProgramGroup()) ShowMessage(message, m_mainFrame);
    ShowMessageId(kTextGroupMade, m_mainFrame);
    if (!RecordInstallation(Root())) ShowMessageFormat(kTextCannotWrite, SystemFolder(), m_mainFrame);
    m_installed = true;
    // Asked again after OK: the box alone does not decide, and a root that already holds an entry
    // gets no example.
    if (dialog.ExampleWanted() && !RootHoldsEntries(Root())) {
        ExampleEntry example;
        QString error;
        if (CreateExampleEntry(Root(), ExampleSampleFolder(Root(), m_programRoot), example, &error)) {
            // The next step of a new user: the manager, with the example selected.
            m_settings.dossNom = example.name;
            m_managerAfterStart = true;
        } else {
            ShowMessageFormat(kTextCannotWrite, error, m_mainFrame);
        }
    }
    return true;
}

bool CVaskoApp::InstallWithoutWindow() {
    // The probe comes first, so no record is attempted in a folder that cannot be written; either
    // failure sets the exit status before returning.
    if (!SystemFolderWritable(Root()) || !RecordInstallation(Root())) {
        PrintLine(stderr, DialogTextFormat(kTextCannotWrite, SystemFolder()));
        m_exitStatus = kExitNotInstalled;
        return false;
    }
    m_installed = true;
    // The desktop's menu is a convenience: a failure there is said, and the installation stands.
    for (const QString& message : MakeProgramGroup()) PrintLine(stderr, message);
    PrintLine(stdout, DialogTextFormat(kTextInstalledIn, Root()));
    // A root with entries is done here, so repeating the run there adds no second example.
    if (RootHoldsEntries(Root())) return true;
    ExampleEntry example;
    QString error;
    // Unlike in RunInstallation, a failed example makes the whole call fail.
    if (!CreateExampleEntry(Root(), ExampleSampleFolder(Root(), m_programRoot), example, &error)) {
        PrintLine(stderr, DialogTextFormat(kTextCannotWrite, error));
        m_exitStatus = kExitNotInstalled;
        return false;
    }
    m_settings.dossNom = example.name;
    PrintLine(stdout, DialogTextFormat(kTextExampleIs, example.name));
    return true;
}

}  // namespace orv
