#pragma once
// The error value every layer of the FTP client hands back.

#include <string>

namespace orv {

enum class FtpErrorKind {
    None,
    Timeout,      // no progress within the time-out
    Aborted,      // Abort() was called from another thread
    Closed,       // the peer closed the connection
    System,       // a socket call failed (errno in the text)
    Resolve,      // the host name could not be resolved
    Protocol,     // the server sent something unreadable or too long
    Reply,        // the server refused: replyCode holds its code
    BadArgument,  // a path or name that cannot be sent on the control connection
    Listing,      // a listing too long to hold
    Tls,          // TLS could not be set up, or the server's certificate was refused
};

struct FtpError {
    FtpErrorKind kind = FtpErrorKind::None;
    int replyCode = 0;  // the server's reply code for kind Reply
    std::string text;   // readable; never holds the password
    // The server's certificate was refused (it does not verify, or is not the pinned one): its
    // SHA-256 fingerprint, "AB:CD:...", which the user may choose to trust.
    std::string certificateSha256{};
    // The server refused the login itself (530 to USER or PASS, not for a connection limit):
    // another attempt with the same login would only be one more failed login.
    bool loginRefused = false;

    bool IsSet() const { return kind != FtpErrorKind::None; }
};

// Fills `err` (when given) and returns false, so that failure paths read `return Fail(...)`.
inline bool Fail(FtpError* err, FtpErrorKind kind, std::string text, int replyCode = 0) {
    if (err) {
        err->kind = kind;
        err->replyCode = replyCode;
        err->text = std::move(text);
        err->certificateSha256.clear();
        err->loginRefused = false;
    }
    return false;
}

}  // namespace orv
