/*
 * Both converters go through a chunk byte by byte and carry one flag into the next call, so chunks
 * must come in stream order.
 */
#include "ftp_ascii.h"

namespace orv {

void AsciiEncoder::Convert(std::string_view in, std::string* out) {
    out->reserve(out->size() + in.size() + in.size() / 16);
    for (char c : in) {
        if (c == '\n' && !m_lastWasCr) out->push_back('\r');
        out->push_back(c);
        m_lastWasCr = c == '\r';
    }
}

void AsciiDecoder::Convert(std::string_view in, std::string* out) {
    out->reserve(out->size() + in.size());
    for (char c : in) {
        if (m_pendingCr) {
            // CR CR LF gives CR LF: the second CR releases the first and is then held back itself.
            m_pendingCr = false;
            if (c != '\n') out->push_back('\r');
        }
        if (c == '\r') {
            m_pendingCr = true;
            continue;
        }
        out->push_back(c);
    }
}

void AsciiDecoder::Finish(std::string* out) {
    if (m_pendingCr) out->push_back('\r');
    m_pendingCr = false;
}

}  // namespace orv
