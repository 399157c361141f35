// Tells the input's encoding, whole and fed in pieces, and converts it as an upload does (text
// mode, chunks, carried references and held-back characters) with a table of keys from both
// encodings. Checks: the pieces give the encoding and the bytes of the whole; an answer given
// as decided never changes; a UTF-8 page that is well formed comes out well formed, with
// accents and without.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "key_table.h"
#include "stream_converter.h"
#include "text_encoding.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

orv::KeyTable Table() {
    orv::KeyTable t;
    // UTF-8 keys (nested, quoted, self-referring), then Windows-1252 ones added to them.
    (void)t.LoadBytes(
        "#apport a\nit's \\ \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n#apport b\n[\xC2\xA7" "a\xC2\xA4 \xC2\xA7" "c\xC2\xB5]\n"
        "#apport c\n\xC2\xA7" "b\xC2\xA7 \xC2\xA7" "w\xC2\xA7\n#apport pr\xC3\xA9nom\nJ\n",
        orv::KeyDialect::Orvesta);
    (void)t.LoadBytes("#apport w\ncaf\xE9 \x80 \xA7" "a\xA7 \xA7" "zz\xA7\n", orv::KeyDialect::Orvesta);
    return t;
}

std::string Upload(orv::KeyTable& t, std::string_view file, bool accents, orv::TextEncoding encoding,
                   std::size_t piece) {
    orv::StreamConverter conv(&t, accents, orv::KeyDialect::Orvesta, encoding);
    std::string out;
    for (std::size_t at = 0; at < file.size(); at += piece) conv.Feed(file.substr(at, piece), out);
    conv.Finish(out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 61;

    const orv::TextEncoding encoding = orv::EncodingSniffer::OfBytes(bytes);
    orv::EncodingSniffer sniff;
    bool decided = false;
    orv::TextEncoding early = encoding;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        sniff.Feed(bytes.substr(at, piece));
        if (!decided && sniff.Decided()) {
            decided = true;
            early = sniff.Result();
        }
    }
    Check(sniff.Result() == encoding);
    Check(early == encoding);
    // Keys files: UTF-8 only with a byte-order mark or when well formed.
    if (orv::EncodingSniffer::OfBytes(bytes, false) == orv::TextEncoding::Utf8)
        Check(bytes.starts_with(orv::kUtf8Bom) || orv::IsValidUtf8(bytes));

    static orv::KeyTable table = Table();
    for (const orv::TextEncoding e : {encoding, orv::TextEncoding::Utf8, orv::TextEncoding::Windows1252}) {
        for (const bool accents : {false, true}) {
            const std::string whole = Upload(table, bytes, accents, e, bytes.size() + 1);
            Check(Upload(table, bytes, accents, e, piece) == whole);
            if (e == orv::TextEncoding::Utf8 && orv::IsValidUtf8(bytes)) Check(orv::IsValidUtf8(whole));
        }
    }
    return 0;
}
