// Reads the input as a keys file in both dialects and checks the table's invariants, then
// converts the input as text, with a fixed table and with the table just read, whole and in
// pieces: both must give the same bytes.
//
// The conversions with the table just read are bounded per input, so that the fuzzer makes
// hundreds of runs a second: a key's expansion that meets a key already being expanded is not
// kept, so a chain of keys closed into a cycle is expanded again at every use, each time until
// the 64 kB work area is full, and a chain of 40 keys took seconds per input. So they run only
// on tables of a few keys (the depth of such a chain), on the text up to its first few
// references (each may insert up to 64 kB), and with accents on or off as the input's last byte
// says. That still reaches every limit of the pass: a value of a few kB referred to a few times
// per level overflows the work area within four keys.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "key_table.h"

namespace {

constexpr int kMaxConvertedKeys = 4;
constexpr std::size_t kMaxConvertedReferences = 8;

// The text up to its (kMaxConvertedReferences + 1)-th opening byte.
std::string_view FirstReferences(std::string_view text) {
    std::size_t at = 0;
    for (std::size_t n = 0; n <= kMaxConvertedReferences; ++n) {
        at = text.find(static_cast<char>(orv::kRefOpen), at);
        if (at == std::string_view::npos) return text;
        if (n < kMaxConvertedReferences) ++at;
    }
    return text.substr(0, at);
}

void Check(bool ok) {
    if (!ok) std::abort();
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void CheckTable(const orv::KeyTable& t) {
    Check(t.KeyCount() <= orv::KeyTable::kMaxKeys);
    Check(t.PairCount() <= orv::KeyTable::kMaxPairs);
    for (const orv::KeyDef& k : t.Keys()) {
        Check(!k.name.empty() && !IsBlank(k.name.front()) && !IsBlank(k.name.back()));
        Check(k.value.find_first_of("\r\n") == std::string::npos);
        std::string upper = k.name;
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : Lower(c);
        Check(t.Find(upper, k.nameEncoding) == &k);  // names are unique without regard to ASCII case
    }
    for (const orv::SourcePair& p : t.Pairs()) Check(!p.first.empty() && !p.second.empty());
}

void CheckSplit(orv::KeyTable& t, std::string_view text, const orv::ConvertOptions& options,
                std::size_t piece) {
    orv::ConvertOptions whole = options;
    whole.endOfInput = true;
    std::string expected;
    t.Convert(text, expected, whole);
    Check(t.CarriedText().empty());

    std::string out;
    t.Convert({}, out, options);
    for (std::size_t at = 0; at < text.size(); at += piece) {
        t.ConvertContinuing(text.substr(at, piece), out, options);
        Check(t.CarriedText().size() <= orv::KeyTable::kWorkAreaBytes + 1);
    }
    t.ConvertContinuing({}, out, whole);
    Check(out == expected);
}

orv::KeyTable FixedTable() {
    orv::KeyTable t;
    (void)t.LoadBytes(
        "#apport a\nit's \\ \xE9\n#apport b\n[\xA7"
        "a\xA4 \xA7"
        "c\xB5]\n#apport c\n\xA7"
        "b\xA7 \xA7"
        "c\xA7\n"
        "#apport d\n\xA7"
        "d\xA7\xA7"
        "d\xA7\n#apport open\n\xA7"
        "a",
        orv::KeyDialect::Orvesta);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;

    static orv::KeyTable fixed = FixedTable();
    for (const orv::KeyDialect dialect : {orv::KeyDialect::Orvesta, orv::KeyDialect::Permutel}) {
        orv::KeyTable t;
        const orv::LoadResult r = t.LoadBytes(bytes, dialect);
        Check(r.opened && r.keysDropped >= 0 && r.pairsDropped >= 0);
        CheckTable(t);
        for (const bool accents : {false, true}) {
            const orv::ConvertOptions options{accents, dialect, false};
            CheckSplit(fixed, bytes, options, piece);
        }
        if (t.KeyCount() <= kMaxConvertedKeys) {
            const bool accents = size > 0 && (data[size - 1] & 1) != 0;
            CheckSplit(t, FirstReferences(bytes), orv::ConvertOptions{accents, dialect, false}, piece);
        }
    }
    return 0;
}
