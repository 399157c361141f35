/*
 * Decides whether bytes are UTF-8 or Windows-1252 and converts between the two. LeadOf holds the
 * rules for valid UTF-8 and serves both DecodeAt, which needs a whole character in view, and
 * EncodingSniffer, which keeps its place in a character between pieces. The sniffer gathers the
 * start of the page to look for a declared charset while it checks the bytes themselves. A byte
 * order mark outranks a declaration, and a declaration outranks the byte check. Pieces must be fed
 * in file order, and Result may be asked once Decided is true or the input has ended.
 */
#include "text_encoding.h"

#include <array>

namespace orv {
namespace {

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined keep their number.
constexpr char32_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `word` must be lower case, as `text` alone is folded. `at` must not exceed text.size(), or the
// unsigned subtraction wraps.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (LowerAscii(text[at + k]) != word[k]) return false;
    return true;
}

std::size_t FindNoCase(std::string_view text, std::string_view word, std::size_t from = 0) {
    for (std::size_t at = from; at < text.size(); ++at)
        if (StartsWithNoCase(text, at, word)) return at;
    return std::string_view::npos;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The continuation-byte range allowed right after `lead` (later ones are always 80..BF), and
// how many continuation bytes it takes; 0 for ASCII and for a byte that leads nothing.
struct Lead {
    unsigned need;
    unsigned char low;
    unsigned char high;
};
// The narrowed ranges after E0 and F0 shut out overlong forms: E0 80..9F would spell values below
// 0x800. C0 and C1 lead nothing for the same reason. ED must be tested before the E1..EF range
// that contains it.
constexpr Lead LeadOf(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};  // no surrogates
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};  // nothing beyond U+10FFFF
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    return {0, 0, 0};
}

// The valid UTF-8 character at `at`: its length and value; 0 when the bytes there are not one.
std::size_t DecodeAt(std::string_view s, std::size_t at, char32_t& cp) {
    const unsigned char b = Byte(s[at]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    const Lead lead = LeadOf(b);
    // A character cut off by the end of `s` counts as invalid here, so callers working in pieces
    // must keep characters whole.
    if (lead.need == 0 || s.size() - at <= lead.need) return 0;
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. E2 82 AC gives 2, then 0x82, then 0x20AC. On a return of 0, `cp` may
    // hold a partial value.
    cp = b & (0x3F >> lead.need);
    for (unsigned k = 1; k <= lead.need; ++k) {
        const unsigned char c = Byte(s[at + k]);
        const unsigned char low = k == 1 ? lead.low : 0x80;
        const unsigned char high = k == 1 ? lead.high : 0xBF;
        if (c < low || c > high) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return lead.need + 1;
}

// Expects a valid code point and does not check it. 0xE9 becomes C3 A9.
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The Windows-1252 byte for `cp`, or -1 when the code page has none.
int Byte1252(char32_t cp) {
    // The inverse of Windows1252Char. 0x20AC sits at index 0 and gives 0x80; U+0081 finds its own
    // slot and gives 0x81, but U+0080 is in neither range nor table and gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int k = 0; k < 32; ++k)
        if (kHigh1252[k] == cp) return 0x80 + k;
    return -1;
}

// The charset a label names: UTF-8 under either spelling, or another one.
bool IsUtf8Label(std::string_view label) {
    // The size test makes the match exact; a prefix test alone would take "utf-80" for UTF-8.
    return StartsWithNoCase(label, 0, "utf-8") ? label.size() == 5
                                               : StartsWithNoCase(label, 0, "utf8") && label.size() == 4;
}

// Reads "= value" after an attribute name at `at`; empty when there is none.
std::string_view ValueAfter(std::string_view tag, std::size_t at) {
    while (at < tag.size() && IsSpace(tag[at])) ++at;
    if (at == tag.size() || tag[at] != '=') return {};
    ++at;
    while (at < tag.size() && IsSpace(tag[at])) ++at;
    // The opening quote is optional because the name may itself sit inside a quoted value: in
    // content="text/html; charset=utf-8" the label starts bare and the outer quote ends it.
    if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) ++at;
    std::size_t end = at;
    while (end < tag.size() && !IsSpace(tag[end]) && tag[end] != '"' && tag[end] != '\'' && tag[end] != ';' &&
           tag[end] != '>' && tag[end] != '/')
        ++end;
    return tag.substr(at, end - at);
}

// The first charset named in `tag` (a meta tag's text, or the XML declaration's) after
// `attribute`; empty when it names none.
std::string_view CharsetIn(std::string_view tag, std::string_view attribute) {
    // A hit without a value is passed over, so in name="charset" content="text/html;
    // charset=utf-8" the second hit supplies the label.
    for (std::size_t at = FindNoCase(tag, attribute); at != std::string_view::npos;
         at = FindNoCase(tag, attribute, at + 1)) {
        const std::string_view label = ValueAfter(tag, at + attribute.size());
        if (!label.empty()) return label;
    }
    return {};
}

// Where the head of `page` ends ("</head" or "<body"), or npos.
std::size_t HeadEnd(std::string_view page, std::size_t from) {
    for (std::size_t at = page.find('<', from); at != std::string_view::npos; at = page.find('<', at + 1))
        if (StartsWithNoCase(page, at, "</head") || StartsWithNoCase(page, at, "<body")) return at;
    return std::string_view::npos;
}

}  // namespace

char32_t Windows1252Char(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh1252[byte - 0x80] : byte;
}

std::size_t Utf8CharLengthAt(std::string_view text, std::size_t at) {
    char32_t cp = 0;
    return at < text.size() ? DecodeAt(text, at, cp) : 0;
}

bool IsValidUtf8(std::string_view text) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = DecodeAt(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Looks back at most three bytes, since an unfinished character has at most three of its four. For
// "a" E2 82 the lead is 2 back and needs 2 more bytes, so 1 is returned; with AC added it is 3
// back and all 4 bytes count. Stray continuation bytes are not held back, as nothing later can
// complete them.
std::size_t Utf8CompletePrefix(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char b = Byte(text[n - back]);
        if (b >= 0x80 && b < 0xC0) continue;  // a continuation byte: its lead is further back
        return LeadOf(b).need >= back ? n - back : n;
    }
    return n;
}

void AppendConverted(std::string_view text, TextEncoding from, TextEncoding to, bool references,
                     std::string& out) {
    // Equal encodings are copied without validation, so malformed bytes pass through unchanged.
    if (from == to) {
        out.append(text);
        return;
    }
    if (from == TextEncoding::Windows1252) {
        for (const char c : text) AppendUtf8(Windows1252Char(Byte(c)), out);
        return;
    }
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeAt(text, i, cp);
        if (len == 0) {
            out.push_back(text[i++]);  // not UTF-8: the byte as it is
            continue;
        }
        const int b = Byte1252(cp);
        // With `references`, U+0416 becomes "&#1046;". Without it, the character keeps its UTF-8
        // bytes inside the Windows-1252 output.
        if (b >= 0) {
            out.push_back(static_cast<char>(b));
        } else if (references) {
            out.append("&#").append(std::to_string(static_cast<unsigned long>(cp))).push_back(';');
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
}

void EncodingSniffer::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    const std::size_t before = m_fed;
    m_fed += bytes.size();
    if (m_declared == Declared::Unknown && !m_bom) {
        // "</head" has six characters, so at most five of them can lie in the earlier pieces.
        // Backing up five finds a split tag without searching the whole head again.
        const std::size_t searchFrom = m_head.size() > 5 ? m_head.size() - 5 : 0;
        // The inner min keeps the unsigned subtraction from wrapping; the head never grows past
        // kHeadBytes.
        m_head.append(bytes.substr(0, std::min(bytes.size(), kHeadBytes - std::min(kHeadBytes, m_head.size()))));
        // m_head begins at the file's first byte, so a mark split over several pieces is still
        // recognised. `before` stops the test once the mark could no longer be completing.
        if (before < kUtf8Bom.size() && m_head.size() >= kUtf8Bom.size() && m_head.starts_with(kUtf8Bom)) {
            m_bom = true;
            m_head.clear();
            return;
        }
        if (m_head.size() >= kHeadBytes || HeadEnd(m_head, searchFrom) != std::string_view::npos) {
            // From here the declaration is settled. None leaves the choice to the byte check,
            // which has been running over the same bytes all along.
            m_declared = m_declarations ? ReadHead(m_head) : Declared::None;
            m_head = std::string();
        }
    }
    if (m_bom) return;
    for (const char c : bytes) {
        const unsigned char b = Byte(c);
        if (m_need > 0) {
            // m_need, m_low and m_high survive between calls, so a character may span pieces. In
            // C3 C3 A9 the second C3 breaks the first character, then falls through and starts a
            // valid one; m_invalid stays set regardless.
            if (b < m_low || b > m_high) {
                m_invalid = true;
                m_need = 0;
                // This byte may lead a character of its own.
            } else {
                m_low = 0x80;
                m_high = 0xBF;
                if (--m_need == 0) m_multiByte = true;
                continue;
            }
        }
        if (b < 0x80) continue;
        const Lead lead = LeadOf(b);
        if (lead.need == 0) {
            m_invalid = true;
            continue;
        }
        m_need = lead.need;
        m_low = lead.low;
        m_high = lead.high;
    }
}

EncodingSniffer::Declared EncodingSniffer::ReadHead(std::string_view head) {
    // Text from the body must not count as a declaration, even when it arrived in the same piece
    // as the end of the head.
    if (const std::size_t end = HeadEnd(head, 0); end != std::string_view::npos) head = head.substr(0, end);
    std::string_view label;
    // The declaration is recognised at the very first byte only. A label found in it keeps the
    // meta loop from running.
    if (head.starts_with("<?xml")) {
        const std::size_t end = head.find("?>");
        label = CharsetIn(head.substr(0, end), "encoding");
    }
    for (std::size_t at = head.find('<'); label.empty() && at != std::string_view::npos;
         at = head.find('<', at + 1)) {
        // A meta tag inside a comment declares nothing. An unclosed comment swallows the rest of
        // the head, so the search stops.
        if (head.substr(at).starts_with("<!--")) {
            at = head.find("-->", at + 4);
            if (at == std::string_view::npos) break;
            continue;
        }
        // The character after "<meta" must end the name, which rules out "<metadata"; the size
        // test protects head[at + 5].
        if (!StartsWithNoCase(head, at, "<meta") || head.size() - at < 6 ||
            !(IsSpace(head[at + 5]) || head[at + 5] == '/'))
            continue;
        const std::size_t close = head.find('>', at);
        label = CharsetIn(head.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at),
                          "charset");
    }
    return label.empty() ? Declared::None : IsUtf8Label(label) ? Declared::Utf8 : Declared::Other;
}

bool EncodingSniffer::Decided() const {
    if (m_bom || m_declared == Declared::Utf8 || m_declared == Declared::Other) return true;
    // Valid characters never settle the matter, since a later byte may still be wrong. An invalid
    // byte does, but not while a declaration might yet appear, because that would override it.
    return (m_declared == Declared::None || !m_declarations) && m_invalid;
}

TextEncoding EncodingSniffer::Result() const {
    if (m_bom) return TextEncoding::Utf8;
    Declared declared = m_declared;
    // The input ended before the head did, so whatever was gathered is read now.
    if (declared == Declared::Unknown) declared = m_declarations ? ReadHead(m_head) : Declared::None;
    if (declared == Declared::Utf8) return TextEncoding::Utf8;
    if (declared == Declared::Other) return TextEncoding::Windows1252;
    // Plain ASCII gives Windows-1252, as no multi-byte character was seen. So does "caf" E9: E9 is
    // a lead still waiting for two bytes. "caf" C3 A9 gives UTF-8.
    return !m_invalid && m_need == 0 && m_multiByte ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

TextEncoding EncodingSniffer::OfBytes(std::string_view page, bool declarations) {
    EncodingSniffer sniff(declarations);
    sniff.Feed(page);
    return sniff.Result();
}

}  // namespace orv
