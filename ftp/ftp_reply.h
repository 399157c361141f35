#pragma once
// Replies on the FTP control connection (RFC 959, 4.2).
//
// A reply is one line "ddd text", or several: a first line "ddd-text", any lines, and a last
// line that begins with the same code and a space. Continuation lines may begin with anything,
// even with another code followed by "-", so replies are read by that rule and never by a line
// count. Lines end with CR LF; a bare LF is accepted. Lines and whole replies are bounded so that
// a server cannot make the client hold an endless text.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

struct FtpReply {
    int code = 0;
    std::string text;  // all lines as received, joined with '\n', without line ends

    bool Preliminary() const { return code >= 100 && code < 200; }
    bool Positive() const { return code >= 200 && code < 300; }
    bool Intermediate() const { return code >= 300 && code < 400; }
    // The text of the last line after its code, e.g. the path of a 257 or the number of a 213.
    std::string_view LastLineArgument() const;
};

class ReplyReader {
public:
    static constexpr std::size_t kMaxLine = 8192;
    static constexpr std::size_t kMaxReply = 65536;

    enum class Status { NeedMore, Reply, Error };

    // Consumes bytes from the front of `data` until one reply is complete (Reply: `out` is
    // filled and the rest of `data` is left for the next call), the bytes run out (NeedMore:
    // all of `data` is consumed and kept), or the input is not a reply (Error: `error` says why;
    // the reader must then be Reset before reuse).
    Status Feed(std::string_view& data, FtpReply* out, std::string* error);
    void Reset();

private:
    Status EndLine(FtpReply* out, std::string* error);

    std::string m_line;
    std::string m_text;
    int m_code = 0;
    bool m_multi = false;
    bool m_failed = false;
};

}  // namespace orv
