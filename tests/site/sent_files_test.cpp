// The record of what was last sent: its file survives a round trip, is taken for none when it
// is damaged in any way, and follows renames; the date rule that reads it.

#include "sent_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "comparison.h"
#include "sent_date_rule.h"
#include "temp_dir.h"
#include "tree_builder.h"

namespace orv {
namespace {

SentRecord Record(SiteTime date, bool text, std::int64_t size, std::uint8_t fill) {
    SentRecord r{date, text, size, fill != 0, {}};
    r.digest.fill(fill);
    return r;
}

void FillSample(SentFiles& sent) {
    sent.Put("index.html", Record(1700000000, true, 12, 0xAB));
    sent.Put("img/a b\tc.gif", Record(-5, false, 0, 0x01));  // spaces and a tab in the name
    sent.Put("img/plain.gif", Record(7, false, 99, 0));      // date only, no digest
}

TEST(SentFiles, RoundTripThroughTheFile) {
    test::TempDir dir;
    SentFiles sent;
    FillSample(sent);
    ASSERT_TRUE(sent.Save(dir / "sent"));
    EXPECT_FALSE(sent.Changed());
    SentFiles read;
    ASSERT_TRUE(read.Load(dir / "sent"));
    EXPECT_EQ(read.Size(), 3u);
    for (const char* path : {"index.html", "img/a b\tc.gif", "img/plain.gif"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(read.Find(path).has_value());
        EXPECT_EQ(*read.Find(path), *sent.Find(path));
    }
    // A path with a line end could not be read back: it is never recorded.
    sent.Put("bad\nname", Record(1, false, 1, 1));
    EXPECT_FALSE(sent.Find("bad\nname").has_value());
    // Missing: no record, and no failure.
    SentFiles none;
    EXPECT_TRUE(none.Load(dir / "nothing-here"));
    EXPECT_EQ(none.Size(), 0u);
}

TEST(SentFiles, ADamagedFileHoldsNoRecord) {
    SentFiles sample;
    FillSample(sample);
    const std::string good = sample.Encode();
    const std::size_t mid = good.find("index.html");
    std::string flipped = good;
    flipped[mid] = 'J';  // still a valid line, under another path
    std::string extraLine = good;
    extraLine.insert(good.find('\n') + 1, "1\tb\t1\t-\tadded\n");
    std::string wrongCount = good;
    wrongCount.replace(wrongCount.find("end\t3"), 5, "end\t4");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"header only", "orvesta sent 1\n"},
        {"another version", "orvesta sent 2" + good.substr(good.find('\n'))},
        {"cut before the end line", good.substr(0, good.find("end\t"))},
        {"cut inside the end line", good.substr(0, good.size() - 10)},
        {"no final line end", good.substr(0, good.size() - 1)},
        {"a byte changed", flipped},
        {"a line added", extraLine},
        {"count altered", wrongCount},
        {"binary garbage", std::string("\0\xff\x10orvesta", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SentFiles sent;
    FillSample(sent);
        EXPECT_FALSE(sent.Decode(c.text));
        EXPECT_EQ(sent.Size(), 0u);
    }
    SentFiles sent;
    EXPECT_TRUE(sent.Decode(good));
    EXPECT_EQ(sent.Size(), 3u);
}

// A body of record lines sealed with its end line, as a writer would seal it.
std::string Sealed(const std::string& body) {
    const std::string text = "orvesta sent 1\n" + body;
    ContentHasher hasher;
    hasher.Add(text);
    ContentDigest digest{};
    EXPECT_TRUE(hasher.Finish(digest));
    const auto lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
    return text + "end\t" + std::to_string(lines) + "\t" + DigestHex(digest) + "\n";
}

TEST(SentFiles, ServerTimesRideAlongAndOldReadersSeeOnlyRecords) {
    SentFiles sent;
    FillSample(sent);
    SentRecord dated = Record(1700000000, false, 40, 0x22);
    dated.farDate = ListedTime{1700000123, 60};
    sent.Put("dated.html", dated);
    SentRecord far = Record(9, false, 1, 0);
    far.farDate = ListedTime{std::int64_t{1} << 40, 1};  // beyond what a record's date field holds
    sent.Put("far-future.gif", far);
    const std::string text = sent.Encode();

    SentFiles read;
    ASSERT_TRUE(read.Decode(text));
    EXPECT_EQ(read.Size(), 5u);
    EXPECT_EQ(*read.Find("dated.html"), dated);
    EXPECT_FALSE(read.Find("far-future.gif")->farDate.Known());
    EXPECT_FALSE(read.Find("index.html")->farDate.Known());

    // Every line between header and end has the form a reader without server times takes: a
    // record, of a path starting with '/', which no node has.
    const std::regex recordLine(R"(-?[0-9]+\t[tb]\t[0-9]+\t(-|[0-9a-f]{64})\t[^\n]+)");
    std::istringstream lines(text.substr(text.find('\n') + 1, text.rfind("end\t") - text.find('\n') - 1));
    int farLines = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, recordLine)) << line;
        if (line.find("\t//") != std::string::npos) ++farLines;
    }
    EXPECT_EQ(farLines, 1);
    // No node's path starts with '/': such a path is never recorded.
    sent.Put("/x", Record(1, false, 1, 1));
    EXPECT_FALSE(sent.Find("/x"));

    // A time whose record was written again without it (by a writer that does not know times)
    // no longer belongs to it; one without any record is left; a line of that form that cannot
    // be read costs only the time.
    const struct {
        const char* name;
        std::string body;
        bool known;
    } cases[] = {
        {"its record", "5\tb\t7\t-\ta.gif\n300\tb\t60\t-\t//5/7/a.gif\n", true},
        {"written before its record", "300\tb\t60\t-\t//5/7/a.gif\n5\tb\t7\t-\ta.gif\n", true},
        {"record sent again", "6\tb\t7\t-\ta.gif\n300\tb\t60\t-\t//5/7/a.gif\n", false},
        {"another size", "5\tb\t8\t-\ta.gif\n300\tb\t60\t-\t//5/7/a.gif\n", false},
        {"no record", "5\tb\t7\t-\ta.gif\n300\tb\t60\t-\t//5/7/b.gif\n", false},
        {"no resolution", "5\tb\t7\t-\ta.gif\n300\tb\t0\t-\t//5/7/a.gif\n", false},
        {"unreadable name part", "5\tb\t7\t-\ta.gif\n300\tb\t60\t-\t//5x7/a.gif\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SentFiles one;
        ASSERT_TRUE(one.Decode(Sealed(c.body)));
        EXPECT_EQ(one.Size(), 1u);
        ASSERT_TRUE(one.Find("a.gif"));
        EXPECT_EQ(one.Find("a.gif")->farDate.Known(), c.known);
        if (c.known) {
            EXPECT_EQ(one.Find("a.gif")->farDate, (ListedTime{300, 60}));
        }
    }
}

// A listing asked for at a mark dates only records put before it: a record another connection
// put since may stand for a copy the listing does not show yet.
TEST(SentFiles, AListingDatesOnlyRecordsPutBeforeItWasAskedFor) {
    const ListedTime listed{1700000000, 60};
    const auto agrees = [](const SentRecord&) { return true; };
    SentFiles sent;
    FillSample(sent);  // index.html, img/a b\tc.gif, img/plain.gif
    SentRecord dated = Record(8, false, 5, 0);
    dated.farDate = {1600000000, 1};
    sent.Put("img/dated.gif", dated);
    const std::uint64_t mark = sent.PutCount();
    sent.Put("img/plain.gif", Record(9, false, 99, 0));  // replaced after the mark
    sent.DateIfPutBefore("index.html", mark, listed, agrees);
    sent.DateIfPutBefore("img/plain.gif", mark, listed, agrees);
    sent.DateIfPutBefore("img/dated.gif", mark, listed, agrees);
    sent.DateIfPutBefore("img/a b\tc.gif", mark, listed, [](const SentRecord&) { return false; });
    sent.DateIfPutBefore("nowhere.gif", mark, listed, agrees);
    EXPECT_EQ(sent.Find("index.html")->farDate, listed);
    EXPECT_FALSE(sent.Find("img/plain.gif")->farDate.Known());
    EXPECT_EQ(sent.Find("img/dated.gif")->farDate, (ListedTime{1600000000, 1}));
    EXPECT_FALSE(sent.Find("img/a b\tc.gif")->farDate.Known());
    EXPECT_FALSE(sent.Find("nowhere.gif"));

    // Records read from the file came before any mark.
    SentFiles read;
    ASSERT_TRUE(read.Decode(sent.Encode()));
    read.DateIfPutBefore("img/plain.gif", 0, listed, agrees);
    EXPECT_EQ(read.Find("img/plain.gif")->farDate, listed);
}

TEST(SentFiles, RenameMovesFilesAndFolders) {
    SentFiles sent;
    sent.Put("a.html", Record(1, true, 1, 1));
    sent.Put("b.html", Record(2, true, 2, 2));
    sent.Put("dir/x.gif", Record(3, false, 3, 3));
    sent.Put("dir2/y.gif", Record(4, false, 4, 4));  // shares a prefix, not the folder
    sent.Put("new/old.gif", Record(5, false, 5, 5));
    sent.Rename("a.html", "b.html");  // the server's b.html is now a.html's bytes
    sent.Rename("dir", "new");
    EXPECT_FALSE(sent.Find("a.html"));
    ASSERT_TRUE(sent.Find("b.html"));
    EXPECT_EQ(sent.Find("b.html")->date, 1);
    ASSERT_TRUE(sent.Find("new/x.gif"));
    EXPECT_EQ(sent.Find("new/x.gif")->date, 3);
    EXPECT_FALSE(sent.Find("new/old.gif"));
    EXPECT_TRUE(sent.Find("dir2/y.gif"));
    EXPECT_EQ(sent.Size(), 3u);
}

TEST(SentFiles, SavedWithoutSomeRecordsKeepsThemHeld) {
    test::TempDir dir;
    SentFiles sent;
    FillSample(sent);
    const std::unordered_set<std::string> leaveOut{"index.html"};
    ASSERT_TRUE(sent.Save(dir / "sent", &leaveOut));
    EXPECT_TRUE(sent.Find("index.html"));
    EXPECT_TRUE(sent.Changed());  // the file lacks what is held: the next save writes it
    SentFiles read;
    ASSERT_TRUE(read.Load(dir / "sent"));
    EXPECT_FALSE(read.Find("index.html"));
    EXPECT_EQ(read.Size(), 2u);
}

TEST(SentDateRule, OlderOrNewerThanTheLastSendIsSent) {
    constexpr NodeFlags H = NF_HERE, F = NF_FAR, T = NF_ASCII;
    const struct {
        const char* name;
        NodeFlags flags;
        SiteTime dateHere, dateFar;
        bool recorded;
        SiteTime recordDate;
        NodeState expected;
    } cases[] = {
        {"in step", H | F | T, 500, 500, false, 0, ST_FILE_OK},
        {"older, no record", H | F | T, 400, 500, false, 0, ST_EXPORT},
        {"older than the record", H | F | T, 400, 500, true, 500, ST_EXPORT},
        {"binary, older, same size", H | F, 400, 500, true, 500, ST_EXPORT},
        // A listing gave the server's date: the record still knows the send's.
        {"listed, as sent", H | F | T, 400, 900, true, 400, ST_FILE_OK},
        {"listed, older than sent", H | F | T, 300, 900, true, 400, ST_EXPORT},
        {"newer: sent anyway", H | F | T, 600, 500, true, 500, ST_EXPORT},
        {"here only: sent anyway", H | T, 400, 0, false, 0, ST_EXPORT},
        {"excluded", H | F | T | NF_IGNORE, 400, 500, false, 0, ST_FILE_EXCLUDED},
        {"import follows the server", H | F | T | NF_IMPORT, 500, 400, false, 0, ST_IMPORT_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = test::MakeRoot();
        memodir& dir = test::AddFolder(*root, "d", NF_HERE | NF_FAR);
        memofik& file = test::AddFile(dir, "f.html", c.flags, c.dateHere, c.dateFar, 3, 3);
        SentFiles sent;
        if (c.recorded) sent.Put(file.m_path, Record(c.recordDate, true, 3, 1));
        FullRefresh(*root, false);
        MarkSentDateChanges(*root, sent);
        EXPECT_EQ(file.State(), c.expected);
        // A file to send marks its folder.
        if (c.expected == ST_EXPORT) {
            EXPECT_EQ(dir.State(), ST_FOLDER_CHANGED);
        }
    }
}

}  // namespace
}  // namespace orv
