#pragma once
// The UiHost of the Orvesta program: messages in the message dialog, the busy dialog while a
// document loads, transfers in the transfer dialog. In an unattended run nothing waits: messages
// go to standard error (CVaskoApp::FailUnattended) and the transfer dialog runs without a person.
// User-interface thread only.

#include <QPointer>
#include <QWidget>

#include "ui_host.h"

namespace orv {

class QtUiHost : public UiHost {
public:
    explicit QtUiHost(QWidget* dialogParent) : m_parent(dialogParent) {}

    void showMessage(int textId) override;
    void beginBusy() override;
    void busyText(std::string_view text) override;
    void endBusy() override;
    TransferResult runTransfers(CVaskoDoc& doc, int attempts) override;
    void postCommand(int command) override;
    void lastDocumentClosed() override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace orv
