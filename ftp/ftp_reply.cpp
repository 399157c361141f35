/*
 * Cuts the byte stream of the control connection into replies, however the bytes are split on
 * arrival. Feed gathers bytes in m_line up to a LF; EndLine then checks the line, moves it to
 * m_text and decides whether the reply is complete. Both buffers and m_multi last between calls,
 * so a reply may break off anywhere, even between CR and LF. After an error Feed refuses input
 * until Reset.
 */
#include "ftp_reply.h"

namespace orv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The code of a line that starts "ddd " / "ddd-" / is exactly "ddd"; 0 otherwise.
int LineCode(std::string_view line, char* separator) {
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
    if (line[0] < '1' || line[0] > '5') return 0;
    *separator = line.size() == 3 ? ' ' : line[3];
    if (*separator != ' ' && *separator != '-') return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

// The view points into text and must not outlive it. "213 1024" gives "1024"; a bare "213" gives
// an empty view.
std::string_view FtpReply::LastLineArgument() const {
    std::string_view last = text;
    const auto nl = last.rfind('\n');
    if (nl != std::string_view::npos) last.remove_prefix(nl + 1);
    return last.size() > 4 ? last.substr(4) : std::string_view();
}

void ReplyReader::Reset() {
    m_line.clear();
    m_text.clear();
    m_code = 0;
    m_multi = false;
    m_failed = false;
}

ReplyReader::Status ReplyReader::Feed(std::string_view& data, FtpReply* out, std::string* error) {
    if (m_failed) {
        if (error) *error = "reply reader used after an error";
        return Status::Error;
    }
    while (!data.empty()) {
        const auto nl = data.find('\n');
        const std::string_view piece = data.substr(0, nl == std::string_view::npos ? data.size() : nl);
        // Tested before the append, so a line that never ends fails here instead of growing
        // m_line.
        if (m_line.size() + piece.size() > kMaxLine ||
            m_text.size() + m_line.size() + piece.size() > kMaxReply) {
            m_failed = true;
            if (error) *error = "reply line or reply too long";
            return Status::Error;
        }
        m_line.append(piece);
        if (nl == std::string_view::npos) {
            data = {};
            return Status::NeedMore;
        }
        data.remove_prefix(nl + 1);
        const Status s = EndLine(out, error);
        if (s != Status::NeedMore) return s;
    }
    return Status::NeedMore;
}

ReplyReader::Status ReplyReader::EndLine(FtpReply* out, std::string* error) {
    if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
    char separator = 0;
    const int code = LineCode(m_line, &separator);
    if (!m_multi && code == 0) {
        m_failed = true;
        if (error) *error = "not a reply line: " + m_line.substr(0, 80);
        return Status::Error;
    }
    if (!m_text.empty()) m_text.push_back('\n');
    m_text.append(m_line);
    m_line.clear();
    // After "230-Hi", both "230-more" and "220 x" are continuation lines; "230 ok" or a bare "230"
    // ends the reply.
    if (!m_multi) {
        m_code = code;
        if (separator == '-') {
            m_multi = true;
            return Status::NeedMore;
        }
    } else if (code != m_code || separator != ' ') {
        return Status::NeedMore;  // continuation line
    }
    out->code = m_code;
    out->text = std::move(m_text);
    // A moved-from string has an unspecified value; the clear makes the next reply start empty.
    m_text.clear();
    m_code = 0;
    m_multi = false;
    return Status::Reply;
}

}  // namespace orv
