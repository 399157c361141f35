// The conversion pass: closings, nesting, undefined names in both dialects, accents, carried
// text across pieces, the self-reference guard and the work-area limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accent_table.h"
#include "key_table.h"
#include "marked.h"

namespace orv {
namespace {

using test::Marked;
using test::Shown;

const KeyDialect O = KeyDialect::Orvesta;
const KeyDialect P = KeyDialect::Permutel;

// '@' '^' '~' are the reference bytes (see marked.h).
const char* const kKeys =
    "#apport Name\n"
    "it's a \\ test\n"
    "#apport Other\n"
    "see @name@ now\n"
    "#apport Acc\n"
    "caf\xE9\n"
    "#apport Quoting\n"
    "[@Name^]\n"
    "#apport Self\n"
    "x @Self@ y\n"
    "#apport Ping\n"
    "p @Pong@\n"
    "#apport Pong\n"
    "q @Ping@\n"
    "#apport Via\n"
    "v @Ping@\n"
    "#apport Mx\n"
    "m @Lx@\n"
    "#apport Lx\n"
    "l @Mx@ @Nx@\n"
    "#apport Nx\n"
    "n @Mx@\n"
    "#apport Open\n"
    "tail @Nam\n";

KeyTable Loaded() {
    KeyTable t;
    (void)t.LoadBytes(Marked(kKeys), O);
    return t;
}

std::string Conv(KeyTable& t, const std::string& in, bool accents, KeyDialect d, bool end = true) {
    std::string out;
    const std::size_t n = t.Convert(Marked(in), out, {accents, d, end});
    EXPECT_EQ(n, out.size());
    return Shown(out);
}

struct PassCase {
    const char* in;
    bool accents;
    KeyDialect dialect;
    const char* out;
};

TEST(ConvertPass, Table) {
    const PassCase cases[] = {
        // The three closings; quoting doubles backslashes and escapes apostrophes.
        {"a @Name@ b", false, O, "a it's a \\ test b"},
        {"a @Name^ b", false, O, "a it\\'s a \\\\ test b"},
        {"a @Name~ b", false, O, "a \nit\\'s a \\\\ test\n b"},
        {"@NAME@|@nAmE^", false, O, "it's a \\ test|it\\'s a \\\\ test"},
        // Undefined and empty names.
        {"@nope@ @nope^ @nope~ @Na me@", false, O, "@nope@ @nope@ @nope@ @Na me@"},
        {"@nope@ @nope^ @nope~", false, P, "###### ###### ######"},
        {"x@@y @^z @~.", false, O, "xy z ."},
        {"x@@y @^z @~.", false, P, "x######y ######z ######."},
        // Nesting, with the same accent flag all the way down.
        {"@Other@", false, O, "see it's a \\ test now"},
        {"@Quoting^", false, O, "[it\\\\\\'s a \\\\\\\\ test]"},
        {"@Acc@ \xE9", true, O, "caf&eacute; &eacute;"},
        {"@Acc@ \xE9", false, O, "caf\xE9 \xE9"},
        // The accent table applies to text, not to names written back.
        {"\xE9\xC9\xA9\xAB\xBB\xE0", true, O, "&eacute;\xC9&#169;&#171;&#187;&agrave;"},
        {"@caf\xE9@", true, O, "@caf\xE9@"},
        // A key already being expanded is written back, and expansion ends.
        {"@Self@", false, O, "x @Self@ y"},
        {"@Self@", false, P, "x ###### y"},
        {"@Ping@ @Pong@ @Via@ @Pong@ @Ping@", false, O,
         "p q @Ping@ q p @Pong@ v p q @Ping@ q p @Pong@ p q @Ping@"},
        // Mx met a refusal when used alone; inside Nx its expansion differs and must be redone.
        {"@Mx@ @Nx@", false, O, "m l @Mx@ n @Mx@ n m l @Mx@ @Nx@"},
        // A value ending inside a reference keeps it as written.
        {"@Open@", false, O, "tail @Nam"},
        {"@Open@", false, P, "tail Nam"},
        // At the end of the input an open reference is written out, never dropped.
        {"ab @Na", false, O, "ab @Na"},
        {"ab @", false, O, "ab @"},
        {"ab @Na", false, P, "ab Na"},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.in);
        KeyTable t = Loaded();
        EXPECT_EQ(Conv(t, c.in, c.accents, c.dialect), c.out);
        EXPECT_TRUE(t.CarriedText().empty());
        // A second pass must give the same text: kept expansions may not depend on the first.
        EXPECT_EQ(Conv(t, c.in, c.accents, c.dialect), c.out);
    }
}

TEST(ConvertPass, AccentTableHasExactlyItsEntries) {
    const std::vector<std::pair<int, const char*>> entries = {
        {0xE0, "&agrave;"}, {0xE2, "&acirc;"}, {0xE4, "&auml;"},   {0xE7, "&ccedil;"}, {0xE8, "&egrave;"},
        {0xE9, "&eacute;"}, {0xEA, "&ecirc;"}, {0xEB, "&euml;"},   {0xEE, "&icirc;"},  {0xEF, "&iuml;"},
        {0xF4, "&ocirc;"},  {0xF6, "&ouml;"},  {0xF9, "&ugrave;"}, {0xFB, "&ucirc;"},  {0xFC, "&uuml;"},
        {0xFF, "&yuml;"},   {0xA9, "&#169;"},  {0xAB, "&#171;"},   {0xBB, "&#187;"},
    };
    std::string expected[256];
    for (const auto& [byte, entity] : entries) expected[byte] = entity;
    int count = 0;
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(AccentTable::Entity(static_cast<unsigned char>(b)), expected[b]) << "byte " << b;
        count += AccentTable::HasEntity(static_cast<unsigned char>(b)) ? 1 : 0;
    }
    EXPECT_EQ(count, AccentTable::kEntryCount);
}

TEST(ConvertPass, CarriedTextContinuesTheReference) {
    KeyTable t = Loaded();
    std::string out;
    t.Convert(Marked("ab @Na"), out);
    EXPECT_EQ(Shown(out), "ab ");
    EXPECT_EQ(Shown(t.CarriedText()), "@Na");

    // The caller may put the carried text in front itself, or let the table do it.
    const std::string rest = Marked("me@ cd");
    std::string joined;
    KeyTable u = Loaded();
    u.Convert(t.CarriedText() + rest, joined);
    std::string continued;
    t.ConvertContinuing(rest, continued);
    EXPECT_EQ(Shown(joined), "it's a \\ test cd");
    EXPECT_EQ(continued, joined);
    EXPECT_TRUE(t.CarriedText().empty());

    // A fresh Convert starts outside any reference: nothing of an old carried text leaks in.
    out.clear();
    t.Convert(Marked("x @Na"), out);
    out.clear();
    t.Convert(Marked("me@"), out);
    EXPECT_EQ(Shown(out), "me");
    EXPECT_EQ(Shown(t.CarriedText()), "@");

    // The carried text may itself be the input, as in a last flush.
    out.clear();
    t.Convert(Marked("x @Na"), out);
    out.clear();
    t.Convert(t.CarriedText(), out, {false, O, true});
    EXPECT_EQ(Shown(out), "@Na");
}

// Cutting the input anywhere, even twice, must not change the result.
TEST(ConvertPass, EverySplitResolvesAsIfReadWhole) {
    const std::string text = Marked("x @Name^ y \xE9 @oTher~ @nope@ @@ z\n@Acc@@Self@ @Na");
    for (const KeyDialect d : {O, P}) {
        KeyTable whole = Loaded();
        std::string expected;
        whole.Convert(text, expected, {true, d, true});
        KeyTable t = Loaded();
        for (std::size_t i = 0; i <= text.size(); ++i) {
            for (std::size_t j = i; j <= text.size(); ++j) {
                std::string out;
                t.Convert(std::string_view(text).substr(0, i), out, {true, d, false});
                t.ConvertContinuing(std::string_view(text).substr(i, j - i), out, {true, d, false});
                t.ConvertContinuing(std::string_view(text).substr(j), out, {true, d, true});
                ASSERT_EQ(out, expected) << "cuts at " << i << " and " << j;
            }
        }
    }
}

TEST(ConvertPass, DeepChainExpandsFully) {
    std::string file;
    for (int i = 0; i < KeyTable::kMaxKeys - 1; ++i) {
        file +=
            "#apport k" + std::to_string(i) + "\n" + std::to_string(i) + "@k" + std::to_string(i + 1) + "@\n";
    }
    file += "#apport k1023\nend\n";
    KeyTable t;
    (void)t.LoadBytes(Marked(file), O);
    const auto chain = [](int from) {
        std::string s;
        for (int i = from; i < KeyTable::kMaxKeys - 1; ++i) s += std::to_string(i);
        return s + "end";
    };
    EXPECT_EQ(Conv(t, "@k0@", false, O), chain(0));
    EXPECT_EQ(Conv(t, "@k1000@", false, O), chain(1000));
}

TEST(ConvertPass, ExpansionBeyondWorkAreaIsWrittenBackWhole) {
    const std::size_t limit = KeyTable::kWorkAreaBytes;
    const std::string a(limit - 1, 'a');
    // Each level doubles: 2^40 bytes if nothing stopped it.
    std::string doubling;
    for (int i = 0; i < 40; ++i) {
        doubling += "#apport d" + std::to_string(i) + "\n@d" + std::to_string(i + 1) + "@@d" +
                    std::to_string(i + 1) + "@\n";
    }
    doubling += "#apport d40\nab\n";
    KeyTable t;
    (void)t.LoadBytes(Marked("#apport Fits\n" + a + "\xE9\n#apport Outer\nx @Fits@\n" + doubling),
                      KeyDialect::Permutel);

    // Exactly the work area fits; an entity pushes it over. Outer is two bytes over, and then
    // the outermost reference, not only the inner one, is written back.
    EXPECT_EQ(Conv(t, "@Fits@", false, O), a + "\xE9");
    EXPECT_EQ(Conv(t, "[@Fits@]", true, O), "[@Fits@]");
    EXPECT_EQ(Conv(t, "[@Outer@]", false, O), "[@Outer@]");
    EXPECT_EQ(Conv(t, "[@Outer@]", true, P), "[######]");
    EXPECT_EQ(Conv(t, "@d0@ @d25@", false, O), "@d0@ @d25@");
    EXPECT_EQ(Conv(t, "@d26@", false, O).size(), 2u * 16384u);  // 2^15 bytes, within the area
}

TEST(ConvertPass, OverlongNameIsPlainText) {
    const std::size_t limit = KeyTable::kWorkAreaBytes;
    KeyTable t = Loaded();
    // A name of exactly the work area still closes; one byte more and it is no reference.
    const std::string fits = "@" + std::string(limit, 'n') + "@";
    EXPECT_EQ(Conv(t, fits, false, O), fits);
    EXPECT_EQ(Conv(t, fits, false, P), "######");
    const std::string stray = "@" + std::string(limit + 1, 'n') + "\xE9@Name@";
    EXPECT_EQ(Conv(t, stray, true, O), "@" + std::string(limit + 1, 'n') + "&eacute;it's a \\ test");

    // Fed in small pieces the carried text never grows past the work area, and no byte is lost.
    const std::string text = Marked("a@" + std::string(3 * limit, 'q') + "@Name@ b @Na");
    std::string out;
    t.Convert({}, out);
    for (std::size_t at = 0; at < text.size(); at += 1000) {
        t.ConvertContinuing(std::string_view(text).substr(at, 1000), out);
        ASSERT_LE(t.CarriedText().size(), limit + 1);
    }
    t.ConvertContinuing({}, out, {false, O, true});
    EXPECT_EQ(Shown(out), "a@" + std::string(3 * limit, 'q') + "it's a \\ test b @Na");
}

}  // namespace
}  // namespace orv
