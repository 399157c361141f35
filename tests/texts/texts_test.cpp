/*
 * Checks number grouping, placeholder filling, lookup of texts by number in the current language,
 * and the parser of the text tables. Parser rules are tried first on a small table in memory, then
 * on the shipped files of each language. The current language is state shared by the whole
 * process, so the lookup test sets it before each read and ends on English.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "text_table.h"
#include "texts.h"

namespace orv {
namespace {

TEST(FormatThousands, GroupsByThrees) {
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""}, {"7", "7"}, {"999", "999"}, {"1234", "1,234"}, {"123456", "123,456"},
        {"1234567", "1,234,567"}, {"1000000000000", "1,000,000,000,000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.in), c.out) << c.in;
    EXPECT_EQ(FormatNumber(0), "0");
    EXPECT_EQ(FormatNumber(5000000), "5,000,000");
    EXPECT_EQ(FormatSize(1234.6), "1,235");
    EXPECT_EQ(FormatSize(2e11), "200,000,000,000");
}

TEST(FormatText, ReplacesTheFirstPlaceholderOnly) {
    // The inserted value holds a %s of its own, which must stay as it is: filled text is not
    // scanned again.
    EXPECT_EQ(FormatText("sending %s ...", "a%sb.htm"), "sending a%sb.htm ...");
    EXPECT_EQ(FormatText("attribut %s %s", "dir/"), "attribut dir/ %s");
    EXPECT_EQ(FormatText("no placeholder", "x"), "no placeholder");
}

TEST(LoadText, CurrentLanguageOnly) {
    SetLanguage(Language::English);
    EXPECT_EQ(LoadText(504), "files");
    SetLanguage(Language::French);
    EXPECT_EQ(LoadText(504), "fichiers");
    // Starts non-empty to prove that a failed lookup clears the caller's string.
    std::string out = "x";
    EXPECT_FALSE(LoadText(65000, out));
    EXPECT_TRUE(out.empty());
    SetLanguage(Language::English);
}

TEST(TextTable, ParsesEscapesAndReportsBadLines) {
    TextTable t;
    std::vector<TextTableIssue> issues;
    // Three lines raise an issue: the one without a tab, the second entry for 1, and 70000. The
    // repeated number still replaces the first text, and its CR is dropped, so 1 reads "again".
    t.Parse("# comment\n1\tOK\n2\ta\\r\\nb\\tc\\\\\nbad line\n1\tagain\r\n70000\ttoo big\n", &issues);
    ASSERT_NE(t.Find(2), nullptr);
    EXPECT_EQ(*t.Find(2), "a\r\nb\tc\\");
    EXPECT_EQ(*t.Find(1), "again");
    EXPECT_EQ(issues.size(), 3u);
}

// Every shipped table parses cleanly: no unreadable line, no number given twice in one language.
TEST(TextTable, ShippedTablesAreClean) {
    for (const char* lang : {"en", "fr"}) {
        const std::filesystem::path dir = std::filesystem::path(ORV_SOURCE_DIR) / "res/texts" / lang;
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            // The added newline keeps a file's unfinished last line from running into the next
            // file's first. Joining the files lets one parse find a number repeated across them.
            all += ss.str() + "\n";
        }
        TextTable t;
        std::vector<TextTableIssue> issues;
        t.Parse(all, &issues);
        for (const auto& i : issues) ADD_FAILURE() << lang << ": " << i.what;
        for (const auto& [id, text] : t.All()) EXPECT_LE(text.size(), 511u * 4) << lang << " " << id;
    }
}

}  // namespace
}  // namespace orv
