#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "texts.h"
#include "tips_file.h"

namespace orv {
namespace {

// Every tip NextTip gives, `count` times in a row from position 0.
std::vector<std::string> Walk(std::string_view file, int count) {
    std::vector<std::string> out;
    std::uint64_t pos = 0;
    for (int i = 0; i < count; ++i) {
        const TipPick pick = NextTip(file, pos);
        out.push_back(pick.text);
        pos = pick.position;
    }
    return out;
}

TEST(NextTip, CommentsSkippedAndTheFileWraps) {
    using V = std::vector<std::string>;
    const struct {
        const char* file;
        int count;
        V tips;
    } cases[] = {
        {"one\ntwo\nthree\n", 4, {"one", "two", "three", "one"}},
        {"; c\n indented\n\ttab\n\n\r\nreal\r\n;x\n", 2, {"real", "real"}},
        {"last without line end", 2, {"last without line end", "last without line end"}},
        {"a\rhidden\nb", 2, {"a", "b"}},  // a CR cuts the shown text, not the line
        {"; only\n  comments\n", 2, {"", ""}},
        {"", 1, {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Walk(c.file, c.count), c.tips) << c.file;

    // From a stored position: the tip after it; past the end: from the start.
    EXPECT_EQ(NextTip("one\ntwo\n", 4).text, "two");
    EXPECT_EQ(NextTip("one\ntwo\n", 4).position, 8u);
    EXPECT_EQ(NextTip("one\ntwo\n", 999999).text, "one");
    EXPECT_EQ(NextTip("; none\n", 0).position, 7u);
}

TEST(NextTip, LongLinesAreReadInPieces) {
    // 999 bytes, then a piece that begins with a blank (a comment), then one that does not.
    const std::string line = std::string(kTipPieceLength, 'a') + " rest" + std::string(kTipPieceLength - 5, 'b') + "tail\n";
    EXPECT_EQ(Walk(line, 3), (std::vector<std::string>{std::string(kTipPieceLength, 'a'), "tail",
                                                       std::string(kTipPieceLength, 'a')}));
    // A piece never ends inside a UTF-8 character: "é" across the limit starts the next piece.
    const std::string utf8 = std::string(kTipPieceLength - 1, 'x') + "\xC3\xA9" + "z\n";
    const TipPick first = NextTip(utf8, 0);
    EXPECT_EQ(first.text, std::string(kTipPieceLength - 1, 'x'));
    EXPECT_EQ(NextTip(utf8, first.position).text, "\xC3\xA9z");
    // Exactly 999 bytes and its LF: the LF alone is an empty line of its own.
    EXPECT_EQ(Walk(std::string(kTipPieceLength, 'q') + "\nnext\n", 2),
              (std::vector<std::string>{std::string(kTipPieceLength, 'q'), "next"}));
}

TEST(CTimeText, AsTheRuntimeWritesIt) {
    const char* tz = std::getenv("TZ");
    const std::string old = tz ? tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(CTimeText(0), "Thu Jan  1 00:00:00 1970");
    EXPECT_EQ(CTimeText(741483548), "Wed Jun 30 23:39:08 1993");
    char runtime[32];
    const std::time_t t = 1700000000;
    ASSERT_NE(::ctime_r(&t, runtime), nullptr);
    EXPECT_EQ(CTimeText(t) + "\n", runtime);
    if (tz) ::setenv("TZ", old.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

class TipReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLanguage(Language::English);
        dir.Write("Vasko.tip", "; tips\none\ntwo\nthree\n");
        dir.SetTime("Vasko.tip", 1000000000);
    }
    std::string Path() const { return dir / "Vasko.tip"; }
    test::TempDir dir;
};

// A run keeps the position and the stamp; the next run starts after the last tip shown.
TEST_F(TipReaderTest, PositionGoesOnFromRunToRun) {
    std::int64_t pos = 0;
    std::optional<std::string> stamp;
    std::vector<std::string> shown;
    for (int run = 0; run < 3; ++run) {
        TipReader reader(Path(), pos, stamp);
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.MessageId(), 0);
        shown.push_back(reader.Text());
        if (run == 1) {
            reader.Next();
            shown.push_back(reader.Text());
        }
        stamp = reader.Stamp();
        pos = reader.Position();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "three", "one"}));
    EXPECT_EQ(*stamp, CTimeText(1000000000));
}

TEST_F(TipReaderTest, ChangedFileStartsAgain) {
    TipReader first(Path(), 0, std::nullopt);
    first.Next();
    EXPECT_EQ(first.Text(), "two");
    // Same position, another stamp (the file was replaced): the first tip again.
    dir.SetTime("Vasko.tip", 1000000100);
    TipReader replaced(Path(), first.Position(), first.Stamp());
    EXPECT_EQ(replaced.Text(), "one");
    EXPECT_NE(replaced.Stamp(), first.Stamp());
    // No stored stamp counts as another one.
    EXPECT_EQ(TipReader(Path(), first.Position(), std::nullopt).Text(), "one");
    EXPECT_EQ(TipReader(Path(), first.Position(), replaced.Stamp()).Text(), "three");
}

TEST_F(TipReaderTest, MissingFileAndBadPosition) {
    TipReader missing(dir / "none.tip", 0, std::nullopt);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.MessageId(), kTextNoTipsFile);
    EXPECT_EQ(missing.Text(), "Tips file does not exist in the prescribed folder");
    missing.Next();
    EXPECT_EQ(missing.MessageId(), kTextNoTipsFile);

    TipReader bad(Path(), -5, CTimeText(1000000000));
    EXPECT_TRUE(bad.IsOpen());
    EXPECT_EQ(bad.MessageId(), kTextTipsTrouble);
    EXPECT_EQ(bad.Text(), "Trouble reading the tips file");
    bad.Next();
    EXPECT_EQ(bad.Text(), "one");
}

// Only the first kMaxTipsFileSize bytes are read, up to the last whole line in them.
TEST_F(TipReaderTest, LargeFileIsReadUpToALimit) {
    std::string big;
    while (big.size() < kMaxTipsFileSize - 10) big += "tip\n";
    big += "cut across the limit\n";
    dir.Write("Vasko.tip", big);
    TipReader reader(Path(), static_cast<std::int64_t>(big.size() - 25), std::nullopt);
    TipReader last(Path(), static_cast<std::int64_t>(big.size() - 25), reader.Stamp());
    EXPECT_EQ(last.Text(), "tip");  // the cut line is never shown
    EXPECT_LE(static_cast<std::size_t>(last.Position()), kMaxTipsFileSize);
}

// The shipped files hold tips in both languages, none of them longer than a piece.
TEST(ShippedTips, BothLanguages) {
    for (const char* code : {"us", "fra"}) {
        const std::string path = std::string(ORV_SOURCE_DIR) + "/res/system/" + code + "/Vasko.tip";
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string file = ss.str();
        ASSERT_FALSE(file.empty()) << path;
        std::uint64_t pos = 0;
        std::vector<std::string> tips;
        while (true) {
            const TipPick pick = NextTip(file, pos);
            if (pick.position <= pos) break;  // wrapped
            tips.push_back(pick.text);
            pos = pick.position;
        }
        EXPECT_GE(tips.size(), 10u) << code;
        for (const std::string& tip : tips) EXPECT_LT(tip.size(), kTipPieceLength) << tip;
    }
}

}  // namespace
}  // namespace orv
