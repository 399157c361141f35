#pragma once
// What the site model needs from whatever shows it. The Qt application implements it; tests
// implement it with a recorder. Called on the user-interface thread only.

#include <string_view>

namespace orv {

class CVaskoDoc;

// Outcome of one transfer dialog, handed back to the document.
struct TransferResult {
    bool ok = false;         // every run ended well
    double totalTime = 0;    // milliseconds of successful copies
    double totalBytes = 0;   // bytes of successful copies
    int errorCode = 0;       // of the last run; 0 = none
};

class UiHost {
public:
    virtual ~UiHost() = default;
    // Shows the numbered text in the program's message dialog.
    virtual void showMessage(int textId) = 0;
    // The small "one moment please ..." window shown while a document loads.
    virtual void beginBusy() {}
    virtual void busyText(std::string_view text) = 0;
    virtual void endBusy() {}
    // Runs the document's operation stack in the transfer dialog, modally, with `attempts`
    // attempts, and returns when the dialog has closed.
    virtual TransferResult runTransfers(CVaskoDoc& doc, int attempts) = 0;
    // A document being destroyed asks the main window to run this menu command (e.g. reopen).
    virtual void postCommand(int /*command*/) {}
    // The last open document has closed.
    virtual void lastDocumentClosed() {}
};

}  // namespace orv
