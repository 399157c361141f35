#pragma once
// The two encodings a page or a keys file is converted in, how a page's encoding is told from
// its bytes, and moving text from one encoding to the other.
//
// Windows-1252 is the old world: every byte is a character, and the conversion works on bytes.
// UTF-8 is converted by characters: "é" is C3 A9, its entity replaces both bytes, and the
// reference marks are the characters "§" (C2 A7), "¤" (C2 A4) and "µ" (C2 B5).
//
//     orv::EncodingSniffer sniff;
//     while (!sniff.Decided() && read a chunk) sniff.Feed(chunk);
//     const orv::TextEncoding encoding = sniff.Result();   // then convert from the first byte
//
// A page is UTF-8 when it starts with the UTF-8 byte-order mark; else when its head declares
// charset=utf-8 (a meta tag, or the XML declaration's encoding); else, when it declares no
// charset at all, when the whole of it is valid UTF-8 and holds at least one multi-byte
// character. A page that declares another charset is converted by bytes, as the browser reads
// it that way. Everything else is Windows-1252.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

enum class TextEncoding : unsigned char { Windows1252, Utf8 };

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Decides the encoding of a page from its bytes, fed in pieces of any size from the first.
class EncodingSniffer {
public:
    // `declarations` off: only the byte-order mark and the bytes themselves count (keys files,
    // whose values may hold another page's head).
    explicit EncodingSniffer(bool declarations = true) : m_declarations(declarations) {}

    // The head is looked at up to "</head" or "<body", and never beyond this many bytes.
    static constexpr std::size_t kHeadBytes = 16384;

    void Feed(std::string_view bytes);
    // No further byte can change Result(): a reader may stop here.
    bool Decided() const;
    // The encoding for the bytes fed so far, taken as the whole page.
    TextEncoding Result() const;

    static TextEncoding OfBytes(std::string_view page, bool declarations = true);

private:
    enum class Declared { Unknown, None, Utf8, Other };
    // The charset the head names, if any (the text may stop short of the head's end).
    static Declared ReadHead(std::string_view head);

    bool m_declarations;
    std::size_t m_fed = 0;
    std::string m_head;             // the first bytes, until the head is read
    Declared m_declared = Declared::Unknown;
    bool m_bom = false;
    bool m_invalid = false;         // some byte sequence is not UTF-8
    bool m_multiByte = false;       // some multi-byte character was seen
    unsigned m_need = 0;            // continuation bytes still due for the current character
    unsigned char m_low = 0x80;     // the range the next continuation byte must fall in
    unsigned char m_high = 0xBF;
};

// Every byte of `text` belongs to a well-formed UTF-8 character.
bool IsValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 character that starts at `at`, or 0 when none does.
std::size_t Utf8CharLengthAt(std::string_view text, std::size_t at);

// How many bytes of `text` end on a character boundary: a last character whose bytes have not
// all arrived yet (up to three bytes) is left out so that it can be completed by what follows.
std::size_t Utf8CompletePrefix(std::string_view text);

// Appends `text`, held in `from`, to `out` in `to`. Windows-1252 to UTF-8 never loses anything.
// UTF-8 to Windows-1252: a character that has no byte there becomes a numeric character
// reference ("&#8364;" style) when `references` is on, and stays as its UTF-8 bytes otherwise;
// bytes that are not UTF-8 stay as they are.
void AppendConverted(std::string_view text, TextEncoding from, TextEncoding to, bool references,
                     std::string& out);

// The Unicode character a Windows-1252 byte stands for (bytes that the code page leaves
// undefined stand for the C1 control of the same number).
char32_t Windows1252Char(unsigned char byte);

}  // namespace orv
