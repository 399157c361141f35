#pragma once
// The UiHost of the Orvesta program: messages in the message dialog, the busy dialog while a
// document loads, transfers in the transfer dialog. In an unattended run nothing waits: messages
// go to standard error (CVaskoApp::FailUnattended) and the transfer dialog runs without a person.
// A run refused for a server certificate asks whether to trust it, and runs again if so.
// User-interface thread only.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "ui_host.h"

namespace orv {

class FarSideFactory;

class QtUiHost : public UiHost {
public:
    explicit QtUiHost(QWidget* dialogParent) : m_parent(dialogParent) {}

    void showMessage(int textId) override;
    void showMessageFormat(int textId, std::string_view argument) override;
    void beginBusy() override;
    void busyText(std::string_view text) override;
    void endBusy() override;
    TransferResult runTransfers(CVaskoDoc& doc, int attempts) override;
    bool confirmMassErase(const CVaskoDoc& doc, const EraseCheck& check) override;
    void postCommand(int command) override;
    void lastDocumentClosed() override;

    // The far sides every run of the program uses; by default FTP, and local emulation through
    // the Drives settings as they are when the run starts. Tests put their own here.
    static void SetFarSides(std::shared_ptr<FarSideFactory> factory);

private:
    TransferResult RunOnce(CVaskoDoc& doc, int attempts, const std::shared_ptr<FarSideFactory>& factory);
    // Asks about a refused certificate; true once the person trusts it and it is the entry's pin.
    bool TrustCertificate(CVaskoDoc& doc, const std::string& fingerprint);

    QPointer<QWidget> m_parent;
};

}  // namespace orv
