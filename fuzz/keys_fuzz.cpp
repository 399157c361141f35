// Reads the input as a keys file in both dialects and checks the table's invariants, then
// converts the input as text, with a fixed table and with the table just read, whole and in
// pieces: both must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "key_table.h"

namespace {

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
        Check(t.Find(upper) == &k);  // names are unique without regard to ASCII case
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
            CheckSplit(t, bytes, options, piece);
        }
    }
    return 0;
}
