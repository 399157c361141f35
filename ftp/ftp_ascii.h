#pragma once
// The ASCII transfer type: lines end with CR LF on the wire and with LF in local files.
// Both converters keep state across chunks, so a CR LF split between two chunks is seen whole.

#include <string>
#include <string_view>

namespace orv {

// Local text to the wire: a bare LF becomes CR LF; an existing CR LF is left as it is.
class AsciiEncoder {
public:
    void Convert(std::string_view in, std::string* out);

private:
    bool m_lastWasCr = false;
};

// The wire to local text: CR LF becomes LF; a CR that is not followed by LF is kept.
class AsciiDecoder {
public:
    void Convert(std::string_view in, std::string* out);
    // At the end of the stream: a CR held back in case an LF followed.
    void Finish(std::string* out);

private:
    bool m_pendingCr = false;
};

}  // namespace orv
