#include "qt_ui_host.h"

#include <QMessageBox>

#include "main_frame.h"
#include "texts.h"
#include "vasko_app.h"

namespace orv {

void QtUiHost::showMessage(int textId) {
    const QString text = QString::fromStdString(LoadText(textId));
    if (App().Unattended()) {
        App().FailUnattended(kExitTransferFailed, text);
        return;
    }
    QMessageBox::information(m_parent, QString::fromStdString(LoadText(209)), text);
}

void QtUiHost::beginBusy() {}

void QtUiHost::busyText(std::string_view /*text*/) {}

void QtUiHost::endBusy() {}

TransferResult QtUiHost::runTransfers(CVaskoDoc& /*doc*/, int /*attempts*/) { return {}; }

void QtUiHost::postCommand(int command) {
    if (CMainFrame* frame = App().MainFrame()) frame->PostCommand(command);
}

void QtUiHost::lastDocumentClosed() { App().SetCommandMode(1); }

}  // namespace orv
