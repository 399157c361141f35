// Reading keys files: keywords, comments, definitions, source pairs, line cuts and limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "key_table.h"

namespace orv {
namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// One row: `file` is loaded into a fresh table, and `keys` and `pairs` are its whole expected
// contents. Order counts, because vectors compare element by element.
struct FileCase {
    const char* what;
    std::string file;
    KeyDialect dialect;
    Keys keys;
    Pairs pairs;
};

// Reduces each key to name and value so that a mismatch prints readable text. The key's encoding
// is left out and so is not checked here.
Keys KeysOf(const KeyTable& t) {
    Keys out;
    for (const KeyDef& k : t.Keys()) out.emplace_back(k.name, k.value);
    return out;
}

Pairs PairsOf(const KeyTable& t) {
    Pairs out;
    for (const SourcePair& p : t.Pairs()) out.emplace_back(p.first, p.second);
    return out;
}

const KeyDialect O = KeyDialect::Orvesta;
const KeyDialect P = KeyDialect::Permutel;

std::vector<FileCase> FileCases() {
    // The longest line piece in the Orvesta dialect. One more byte starts a new piece, which joins
    // the value like a further line: 3,999 a's and a "b" give the a's, a space and "b". Permutel
    // keeps the same 4,000 bytes together.
    const std::string a3999(3999, 'a');
    const std::string a63999(63999, 'a');
    // Lines are cut before keywords are looked for: in the last row 3,999 spaces fill one piece,
    // so "#apport L" starts the next and defines a key, while K is left with blanks that are
    // trimmed to an empty value.
    return {
        {"value lines joined by one space",
         "#apport Name\nfirst\nsecond\n",
         O,
         {{"Name", "first second"}},
         {}},
        {"blanks trimmed at the ends only", "#apport \t Na me  \n  a  b \t\n", O, {{"Na me", "a  b"}}, {}},
        {"three defining keywords",
         "#apport A\n1\n#fonction B\n2\n#equiv C\n3\n",
         O,
         {{"A", "1"}, {"B", "2"}, {"C", "3"}},
         {}},
        {"comment lines and comment tails",
         "| note\n#equiv K|why\nval|comment\n|x\nmore\n",
         O,
         {{"K", "val more"}},
         {}},
        {"lines before any keyword belong to nothing", "stray\nmore\n#apport A\nv\n", O, {{"A", "v"}}, {}},
        {"keyword without its space or in mixed case is text",
         "#apport A\n#equiv\n#Apport B\n#APPORT C\n",
         O,
         {{"A", "#equiv #Apport B #APPORT C"}},
         {}},
        {"capital keywords in the catalogue dialect",
         "#APPORT A\nv\n#EQUIV B\nw\n#Equiv C\n",
         P,
         {{"A", "v"}, {"B", "w #Equiv C"}},
         {}},
        {"capital keywords are text for the synchroniser", "#APPORT A\nv\n#SOURCE \"a\" \"b\"\n", O, {}, {}},
        {"capital source in the catalogue dialect",
         "#SOURCE \"a.txt\" \"a.htm\"\n",
         P,
         {},
         {{"a.txt", "a.htm"}}},
        {"last definition wins, first spelling stays",
         "#apport Name\none\n#apport B\nb\n#apport NAME\ntwo\n",
         O,
         {{"Name", "two"}, {"B", "b"}},
         {}},
        {"source pair; its following lines are ignored",
         "#apport A\nv\n#source  x \"in.txt\" y \"out.htm\" z\nignored\n#apport B\nw\n",
         O,
         {{"A", "v"}, {"B", "w"}},
         {{"in.txt", "out.htm"}}},
        {"malformed or empty source names store nothing",
         "#source \"only.txt\"\n#source \"\" \"x\"\n#source \"x\" \"\"\n#source \"a\" \"b\n",
         O,
         {},
         {}},
        {"empty or blank names drop their values",
         "#apport \nlost\n#apport   \nlost too\n#apport A\nv\n",
         O,
         {{"A", "v"}},
         {}},
        {"keyword with an empty value", "#apport A\n#apport B\n", O, {{"A", ""}, {"B", ""}}, {}},
        {"CR LF and a lone CR end the line text",
         "#apport A\r\nv\r\n#apport B\nab\rcd\n",
         O,
         {{"A", "v"}, {"B", "ab"}},
         {}},
        {"last line without a line end", "#apport A\nv", O, {{"A", "v"}}, {}},
        {"synchroniser lines are cut after 3,999 bytes",
         "#apport K\n" + a3999 + "b\n",
         O,
         {{"K", a3999 + " b"}},
         {}},
        {"catalogue lines hold 3,999 bytes and more",
         "#apport K\n" + a3999 + "b\n",
         P,
         {{"K", a3999 + "b"}},
         {}},
        {"catalogue lines are cut after 63,999 bytes",
         "#apport K\n" + a63999 + "b\n",
         P,
         {{"K", a63999 + " b"}},
         {}},
        {"a cut piece can be a keyword line",
         "#apport K\n" + std::string(3999, ' ') + "#apport L\nv\n",
         O,
         {{"K", ""}, {"L", "v"}},
         {}},
    };
}

TEST(KeyFile, Rules) {
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.what);
        // A new table per row, since loading adds to what a table already holds.
        KeyTable t;
        const LoadResult r = t.LoadBytes(c.file, c.dialect);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(KeysOf(t), c.keys);
        EXPECT_EQ(PairsOf(t), c.pairs);
    }
}

TEST(KeyFile, LimitsKeepExistingKeysUpdatable) {
    std::string file;
    // The names must differ, or a repeat would redefine a key instead of taking a slot. With 1,024
    // slots, k0 to k1023 fit and k1024 to k1026 are dropped.
    for (int i = 0; i < KeyTable::kMaxKeys + 3; ++i) file += "#apport k" + std::to_string(i) + "\nv\n";
    // These pairs share the first name "a" and still take a slot each: pairs are not merged by
    // first name the way keys are merged by name.
    for (int i = 0; i < KeyTable::kMaxPairs + 2; ++i)
        file += "#source \"a\" \"b" + std::to_string(i) + "\"\n";
    file += "#apport K0\nnew\n";  // an existing key is still redefined once the table is full

    KeyTable t;
    const LoadResult r = t.LoadBytes(file, KeyDialect::Orvesta);
    EXPECT_EQ(t.KeyCount(), KeyTable::kMaxKeys);
    EXPECT_EQ(t.PairCount(), KeyTable::kMaxPairs);
    // Only the three new names count as dropped; the later K0 line finds k0 and needs no slot.
    EXPECT_EQ(r.keysDropped, 3);
    EXPECT_EQ(r.pairsDropped, 2);
    EXPECT_EQ(t.Keys().front().name, "k0");
    EXPECT_EQ(t.Keys().front().value, "new");
    EXPECT_EQ(t.Keys().back().name, "k1023");
    EXPECT_EQ(t.Find("k1024"), nullptr);
}

TEST(KeyFile, LoadAddsToTableAndResetEmptiesIt) {
    KeyTable t;
    (void)t.LoadBytes("#apport A\n1\n#apport B\n2\n#source \"x\" \"y\"\n", KeyDialect::Permutel);
    (void)t.LoadBytes("#apport b\nnew\n#apport C\n3\n", KeyDialect::Permutel);
    // The lowercase b of the second load changes B's value in place, so position and first
    // spelling stay. C is appended.
    EXPECT_EQ(KeysOf(t), (Keys{{"A", "1"}, {"B", "new"}, {"C", "3"}}));
    EXPECT_EQ(PairsOf(t), (Pairs{{"x", "y"}}));

    std::string out;
    // An opening byte with no closing byte: the table holds the text back for a later call. The
    // literal is split because a hex escape takes in every hex digit that follows, and a and b are
    // hex digits.
    t.Convert(
        "\xA7"
        "ab",
        out);
    // Stops here if nothing is held back, since the same check after Reset would then prove
    // nothing.
    ASSERT_FALSE(t.CarriedText().empty());
    t.Reset();
    EXPECT_EQ(t.KeyCount(), 0);
    EXPECT_EQ(t.PairCount(), 0);
    EXPECT_TRUE(t.CarriedText().empty());
    EXPECT_EQ(t.Find("a"), nullptr);
}

class KeyFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so two tests of this fixture do not share a folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("orv_keys_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path p = m_dir / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Binary mode keeps CR LF as written on Windows.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    std::filesystem::path m_dir;
};

TEST_F(KeyFileOnDisk, FileReadsLikeBytesAcrossReadBlocks) {
    // Long enough that lines straddle the reader's blocks.
    std::string file;
    // 900 keys stay below the table's limit, so none is dropped. Value lengths cycle from 0 to
    // 250, which moves the line ends to varied offsets.
    for (int i = 0; i < 900; ++i) {
        file += "#apport key" + std::to_string(i) + "\r\n" +
                std::string(static_cast<std::size_t>(i % 251), 'v') + "|c\r\n\r\n";
    }
    file += std::string(5000, 'w');  // an over-long last line without a line end
    ASSERT_GT(file.size(), 65536u);

    KeyTable fromFile;
    KeyTable fromBytes;
    EXPECT_TRUE(fromFile.Load(Write("k.pmt", file), KeyDialect::Orvesta).opened);
    (void)fromBytes.LoadBytes(file, KeyDialect::Orvesta);
    // LoadBytes is the yardstick here; its line rules are checked by the Rules test.
    EXPECT_EQ(KeysOf(fromFile), KeysOf(fromBytes));
    EXPECT_EQ(fromFile.KeyCount(), 900);
}

TEST_F(KeyFileOnDisk, UnreadableFileLeavesTableAsItWas) {
    KeyTable t;
    (void)t.LoadBytes("#apport A\n1\n", KeyDialect::Orvesta);
    EXPECT_FALSE(t.Load((m_dir / "missing.pmt").string(), KeyDialect::Orvesta).opened);
    EXPECT_FALSE(t.Load(m_dir.string(), KeyDialect::Orvesta).opened);  // a folder opens but cannot be read
    EXPECT_EQ(KeysOf(t), (Keys{{"A", "1"}}));

    // A table that never loaded anything can still convert: the unknown reference comes out as it
    // went in, marks included.
    KeyTable fresh;
    EXPECT_FALSE(fresh.Load((m_dir / "missing.pmt").string(), KeyDialect::Orvesta).opened);
    std::string out;
    fresh.Convert(
        "\xA7"
        "A\xA7",
        out, {});
    EXPECT_EQ(out,
              "\xA7"
              "A\xA7");
}

}  // namespace
}  // namespace orv
