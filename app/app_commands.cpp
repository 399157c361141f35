// The application-level commands: connection manager and reopen, toolbar size, explorer,
// entries page, help.
#include <QFileInfo>

#include "connections_dlg.h"
#include "entry_paths.h"
#include "main_frame.h"
#include "vasko_app.h"
#include "vasko_doc.h"

namespace orv {

namespace {

constexpr int kHelpContextBase = 0x20000;

}  // namespace

// The result says whether the command belongs here, not whether it succeeded: a cancelled or
// failed opening still returns true.
bool CVaskoApp::RunAppCommand(int command) {
    switch (command) {
        case kCommandManager:
            (void)OpenThroughManager(false);
            return true;
        case kCommandReopenEntry:
            (void)OpenThroughManager(true);
            return true;
        case kCommandToolbarSize:
            HideGadgetForDialog();
            // Any non-zero value becomes 0, and 0 becomes 1. The flip comes before SetCommandMode,
            // which is given the mode already in force, so that it runs with the new value.
            m_settings.barre = m_settings.barre ? 0 : 1;
            SetCommandMode(m_commandMode);
            RestoreGadgetAfterDialog();
            return true;
        case kCommandExplorer: {
            // The active folder counts only while a document is open; otherwise the root is shown.
            const bool entryOpen = CVaskoDoc::DocumentsOpen() > 0 && !m_activeLocalFolder.isEmpty();
            LaunchExplorer(entryOpen ? m_activeLocalFolder : Root());
            return true;
        }
        case kCommandEntriesPage:
            LaunchBrowser(SystemFolder() + QStringLiteral("/entrees.html"));
            return true;
        case kCommandHelp:
            // With the default settings an open entry gives base + 99, which HelpTopic maps to
            // id_barres, while no entry gives base + 101, which ends at index.
            ShowHelp(kHelpContextBase +
                     (CVaskoDoc::DocumentsOpen() > 0 ? m_settings.menuc : m_settings.menum));
            return true;
        default:
            return false;
    }
}

// Runs the manager modally and opens what it ends with; true only when the main frame opened the
// document. With reopen set, the dialog is told to confirm at once and the gadget is not touched.
bool CVaskoApp::OpenThroughManager(bool reopen) {
    if (!m_mainFrame) return false;
    if (!reopen) HideGadgetForDialog();
    CConnectionsDlg manager(m_mainFrame);
    manager.SetConfirmAtOnce(reopen);
    if (manager.exec() != QDialog::Accepted) {
        if (!reopen) RestoreGadgetAfterDialog();
        return false;
    }
    // A path given by the manager wins; a bare entry name is turned into its snapshot path under
    // the root. With neither there is nothing to open.
    QString path = manager.DocumentPath();
    if (path.isEmpty() && !manager.EntryName().isEmpty())
        path =
            QString::fromStdString(SnapshotFilePath(Root().toStdString(), manager.EntryName().toStdString()));
    if (path.isEmpty()) return false;
    bool opened = m_mainFrame->OpenDocument(path);
    // The reopen of a refresh tries once more: the closing document may still have held it.
    if (!opened && reopen) opened = m_mainFrame->OpenDocument(path);
    return opened;
}

QString CVaskoApp::HelpTopic(int contextNumber) {
    switch (contextNumber - kHelpContextBase) {
        case 207:
            return QStringLiteral("id_newftp");
        case 283:
            return QStringLiteral("id_propfic");
        case 99:
        case 102:
            return QStringLiteral("id_barres");
        case 205:
        case 242:
            return QStringLiteral("id_install");
        default:
            return QStringLiteral("index");
    }
}

// The language folder comes from the settings: patois "us" and topic "index" give
// us/orvplokdoc/index.html under the system folder.
QString CVaskoApp::HelpPage(const QString& topic) const {
    return SystemFolder() + u'/' + m_settings.patois + QStringLiteral("/orvplokdoc/") + topic +
           QStringLiteral(".html");
}

void CVaskoApp::ShowHelp(int contextNumber) {
    LaunchBrowser(QStringLiteral("file://") + HelpPage(HelpTopic(contextNumber)));
}

}  // namespace orv
