#pragma once
// What the site model needs from whatever shows it. The Qt application implements it; tests
// implement it with a recorder. Called on the user-interface thread only.

#include <string>
#include <string>
#include <string_view>

namespace orv {

class CVaskoDoc;
struct EraseCheck;

// Outcome of one transfer dialog, handed back to the document.
struct TransferResult {
    bool ok = false;         // every run ended well
    double totalTime = 0;    // milliseconds of successful copies
    double totalBytes = 0;   // bytes of successful copies
    int errorCode = 0;       // of the last run; 0 = none
    // The SHA-256 fingerprint ("AB:CD:...") of a server certificate the last run refused because
    // it does not verify or is not the entry's trusted one; empty otherwise.
    std::string untrustedCertificate;
    int conflicts = 0;       // server files left alone: someone else had changed them
};

class UiHost {
public:
    virtual ~UiHost() = default;
    // Shows the numbered text in the program's message dialog.
    virtual void showMessage(int textId) = 0;
    // The same with the text's first "%s" filled with `argument`.
    virtual void showMessageFormat(int textId, std::string_view /*argument*/) { showMessage(textId); }
    // The small "one moment please ..." window shown while a document loads.
    virtual void beginBusy() {}
    virtual void busyText(std::string_view text) = 0;
    virtual void endBusy() {}
    // Runs the document's operation stack in the transfer dialog, modally, with `attempts`
    // attempts, and returns when the dialog has closed and its worker thread has ended (one left
    // behind by a rough stop included): the tree and the stack are the document's again.
    virtual TransferResult runTransfers(CVaskoDoc& doc, int attempts) = 0;
    // An update would erase what `check` says (a mass erase, see erase_guard.h): true lets it
    // run. The program asks for a typed confirmation, or, unattended, refuses unless told to allow
    // it; a host without a person to ask lets it run as before.
    virtual bool confirmMassErase(const CVaskoDoc& /*doc*/, const EraseCheck& /*check*/) { return true; }
    // A document being destroyed asks the main window to run this menu command (e.g. reopen).
    virtual void postCommand(int /*command*/) {}
    // The last open document has closed.
    virtual void lastDocumentClosed() {}
};

}  // namespace orv
