// Catalogue pages in UTF-8: converted by characters line by line, long lines cut between
// characters, and a page file whose encoding shows only after its first block.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "catalogue.h"
#include "key_table.h"
#include "temp_dir.h"

namespace orv {
namespace {

// '@' '^' '~' as the UTF-8 marks "§" "¤" "µ".
std::string U8(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '@')
            out += "\xC2\xA7";
        else if (c == '^')
            out += "\xC2\xA4";
        else if (c == '~')
            out += "\xC2\xB5";
        else
            out += c;
    }
    return out;
}

// The same stand-ins as the bytes 0xA7 0xA4 0xB5.
std::string W(std::string s) {
    for (char& c : s) {
        if (c == '@') c = '\xA7';
        if (c == '^') c = '\xA4';
        if (c == '~') c = '\xB5';
    }
    return s;
}

KeyTable Keys(const std::string& bytes) {
    KeyTable table;
    (void)table.LoadBytes(bytes, KeyDialect::Permutel);
    return table;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Utf8Pages, ConvertedByCharactersLineByLine) {
    const std::string keysUtf8 = U8("#apport Nom\ncaf\xC3\xA9 @Autre@\n#APPORT Autre\nl'autre\n");
    const std::string keys1252 = W("#apport Nom\ncaf\xE9 @Autre@\n#APPORT Autre\nl'autre\n");
    const struct {
        const char* name;
        const std::string& keys;
        std::string in;
        bool accents;
        std::string out;
    } cases[] = {
        {"entities by characters", keysUtf8, U8("a @nom@ \xC3\xA9\xC3\x89\xC2\xA9 \xC3\xA7"), true,
         "a caf&eacute; l'autre &eacute;\xC3\x89&#169; &ccedil;\r\n"},
        {"accents left", keysUtf8, U8("a @NOM@ \xC3\xA9"), false, "a caf\xC3\xA9 l'autre \xC3\xA9\r\n"},
        {"undefined, empty, quoted line", keysUtf8, U8("[@x@][@@][@autre~]\n\xC3\xA7"), false,
         "[######][######][\r\nl\\'autre\r\n]\r\n\xC3\xA7\r\n"},
        {"reference open at line end", keysUtf8, U8("fin @ab\xC3\xA9\nsuite"), false, "fin ab\xC3\xA9\r\nsuite\r\n"},
        {"1252 keys in a UTF-8 page", keys1252, U8("<@nom@> \xE2\x82\xAC"), false, "<caf\xC3\xA9 l'autre> \xE2\x82\xAC\r\n"},
        {"UTF-8 keys in a 1252 page", keysUtf8, W("<@nom@> \xE9"), true, "<caf&eacute; l'autre> &eacute;\r\n"},
        {"a 1252 page stays bytes", keys1252, W("caf\xC3\xA9 @nom@"), true, "caf\xC3&#169; caf&eacute; l'autre\r\n"},
    };
    for (const auto& c : cases) {
        KeyTable table = Keys(c.keys);
        EXPECT_EQ(ConvertPageBytes(table, c.in, c.accents), c.out) << c.name;
    }
}

TEST(Utf8Pages, LongLinesAreCutBetweenCharacters) {
    KeyTable table = Keys(U8("#apport Nom\nN\n"));
    const std::size_t limit = PageConverter::kLineBytes;
    for (std::size_t before = limit - 3; before <= limit; ++before) {
        const std::string head(before, 'x');
        const std::string page = head + "\xE2\x82\xAC" + "y\n";  // the euro sign is three bytes
        const std::string out = ConvertPageBytes(table, page, false);
        // Wherever the limit falls, the character goes whole into one piece.
        const std::string expected = before + 3 == limit ? head + "\xE2\x82\xAC\r\ny\r\n"
                                                         : head + "\r\n\xE2\x82\xAC" "y\r\n";
        EXPECT_EQ(out, expected) << "before " << before;
    }
}

TEST(Utf8Pages, EncodingOfAFileDecidedBeforeItsFirstLine) {
    // The only UTF-8 character is far beyond the first read block: the whole page is read to
    // decide, then converted from its start.
    test::TempDir dir;
    std::string filler;
    std::string fillerOut;
    while (filler.size() < 70000) {
        filler += "0123456789abcdef\n";
        fillerOut += "0123456789abcdef\r\n";
    }
    dir.Write("cat.txt", U8("@nom@ \xC3\xA9\n") + filler + "\xC3\xA9\n");
    dir.Write("keys.pmt", U8("#apport nom\nv\xC3\xA9\n#source \"cat.txt\" \"cat.htm\"\n"));
    KeyTable table;
    ASSERT_TRUE(table.Load(dir / "keys.pmt", KeyDialect::Permutel).opened);
    ASSERT_EQ(table.Keys()[0].encoding, TextEncoding::Utf8);
    const CatalogueRun run = ProcessCatalogue(table, dir / "keys.pmt");
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(ReadAll(dir / "cat.htm"), "v&eacute; &eacute;\r\n" + fillerOut + "&eacute;\r\n");
}

}  // namespace
}  // namespace orv
