#include "qt_ui_host.h"

#include "busy_dlg.h"
#include "ftp_far_side.h"
#include "main_frame.h"
#include "message_dlg.h"
#include "transfer_dlg.h"
#include "vasko_app.h"
#include "vasko_doc.h"

namespace orv {

namespace {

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
    if (!factory) factory = std::make_shared<StandardFarSides>(App().Drives());
    CTransferDlg dialog(doc, attempts, std::move(factory), m_parent);
    dialog.exec();
    const TransferResult result = dialog.Result();
    App().NoteTransferResult(result);
    return result;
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
