/*
 * Turns a notice into display text: its kind selects a text number, and the loaded text is filled
 * with the notice's info. Handle notices yield an empty string.
 */
#include "ftp_status.h"

#include "texts.h"

namespace orv {

int NoticeTextId(FtpNotice kind) {
    switch (kind) {
        case FtpNotice::ResolvingName:
            return kTextResolvingName;
        case FtpNotice::NameResolved:
            return kTextNameResolved;
        case FtpNotice::ConnectingToServer:
            return kTextConnecting;
        case FtpNotice::ConnectedToServer:
            return kTextConnected;
        case FtpNotice::ClosingConnection:
            return kTextClosing;
        case FtpNotice::ConnectionClosed:
            return kTextClosed;
        case FtpNotice::HandleCreated:
        case FtpNotice::HandleClosing:
            return 0;
    }
    // Reached only by a value that matches no enumerator.
    return 0;
}

std::string NoticeText(const FtpNoticeInfo& notice) {
    const int id = NoticeTextId(notice.kind);
    // Testing for 0 first keeps LoadText from being asked for a text number 0.
    return id == 0 ? std::string() : FormatText(LoadText(id), notice.info);
}

}  // namespace orv
