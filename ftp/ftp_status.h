#pragma once
// What the FTP client tells whoever watches it: status notices and log lines.
//
// The notice numbers are those the transfer session reports; the observer is called on the
// thread that makes the network call (the worker's), so an implementation must only record or
// post, never wait for a window.

#include <memory>
#include <string>
#include <string_view>

#include "texts.h"

namespace orv {

class AbortSwitch;

enum class FtpNotice : int {
    ResolvingName = 10,       // info: the host name
    NameResolved = 11,        // info: the first address found
    ConnectingToServer = 20,  // info: "address:port"
    ConnectedToServer = 21,   // info: "address:port"
    ClosingConnection = 50,
    ConnectionClosed = 51,
    HandleCreated = 60,  // handle: aborting it makes any blocked call of the client return
    HandleClosing = 70,
};

struct FtpNoticeInfo {
    FtpNotice kind = FtpNotice::ResolvingName;
    std::string info;
    std::shared_ptr<AbortSwitch> handle;  // set for HandleCreated only
};

class FtpObserver {
public:
    virtual ~FtpObserver() = default;
    virtual void OnNotice(const FtpNoticeInfo& /*notice*/) {}
    // One line of the conversation ("> CWD x", "< 250 ok", PASS shown as "PASS ****") or a
    // remark of the client (e.g. the switch to passive mode). Never holds the password.
    virtual void OnLog(std::string_view /*line*/) {}
};

// Text numbers of the notices and of the client's own remarks.
inline constexpr int kTextResolvingName = 161;
inline constexpr int kTextNameResolved = 162;
inline constexpr int kTextConnecting = 163;
inline constexpr int kTextConnected = 164;
inline constexpr int kTextPassiveFallback = 165;
inline constexpr int kTextClosing = 169;
inline constexpr int kTextClosed = 170;

// The text number a notice is shown with, or 0 for the handle notices.
int NoticeTextId(FtpNotice kind);
// The notice's text in the current language, its "%s" replaced by the notice's info.
std::string NoticeText(const FtpNoticeInfo& notice);

}  // namespace orv
