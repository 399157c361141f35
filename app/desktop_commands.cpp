// The application commands of the desktop side: the tip of the day, the options, the about box
// and the uninstall; and the gadget's part in the options.
#include "about_dlg.h"
#include "command_table.h"
#include "main_frame.h"
#include "message_dlg.h"
#include "options_dlg.h"
#include "program_group.h"
#include "tip_dlg.h"
#include "vasko_app.h"

namespace orv {

void CVaskoApp::InstallDesktopCommands() {
    if (!m_mainFrame) return;
    // Each dialog command hides the gadget while its dialog is up.
    auto around = [this](void (*run)(QWidget*)) {
        return [this, run] {
            HideGadgetForDialog();
            run(m_mainFrame);
            RestoreGadgetAfterDialog();
        };
    };
    m_mainFrame->SetCommandHandler(cmd::kTips, around(&RunTipDialog));
    m_mainFrame->SetCommandHandler(cmd::kPreferences, around(&RunOptionsDialog));
    m_mainFrame->SetCommandHandler(cmd::kAbout, around(&RunAboutDialog));
    m_mainFrame->SetCommandHandler(cmd::kUninstall, [this] {
        // The program group goes in the language now in force, as the installation made it in
        // its own: DeleteGroup takes the items left over with the group.
        const std::string program = m_programPath.toStdString();
        for (const std::string& message :
             ProgramGroup(false, CurrentProgramGroup(Root().toStdString(), program)))
            ShowMessage(QString::fromStdString(message), m_mainFrame);
        ShowMessageId(kTextUninstalled, m_mainFrame);
        m_mainFrame->PostCommand(kCommandExit);
    });
}

void CVaskoApp::ShowTipOfTheDay() {
    if (!m_unattended) RunTipDialog(m_mainFrame);
}

void CVaskoApp::GadgetOptionChanged() {
    if (m_settings.shGadg) {
        // Made now, shown when the dialog that switched it on has gone.
        if (m_mainFrame && !m_gadget) m_mainFrame->CreateGadget();
        if (m_gadget) m_gadget->hide();
    } else if (m_mainFrame) {
        m_mainFrame->DestroyGadget();
        m_gadget = nullptr;
    }
    m_gadgetHidden = true;
    m_gadgetHiddenForDialog = true;
}

}  // namespace orv
