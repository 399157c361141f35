// The control-connection reply reader: RFC 959 multi-line rule, split input, bounds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp_reply.h"

namespace orv {
namespace {

// Feeds `input` in pieces of `step` bytes and collects every reply; false on a reader error.
bool ReadAll(const std::string& input, std::size_t step, std::vector<FtpReply>* replies) {
    ReplyReader reader;
    for (std::size_t at = 0; at < input.size(); at += step) {
        std::string_view piece = std::string_view(input).substr(at, step);
        // Feed takes the bytes it has used off the front of piece and returns after each complete
        // reply, so one piece holding three replies needs several rounds. The loop ends only once
        // the piece is used up.
        while (!piece.empty()) {
            FtpReply reply;
            std::string error;
            const auto status = reader.Feed(piece, &reply, &error);
            if (status == ReplyReader::Status::Error) return false;
            if (status == ReplyReader::Status::Reply) replies->push_back(reply);
        }
    }
    // Input that stops in the middle of a reply also ends here with true; callers notice it by the
    // number of replies.
    return true;
}

// The expected text keeps the code and trailing blanks of every line, joins lines with a single LF
// and drops the last line break. A reply opened by "226-" ends only at a line that starts with
// "226 ", so neither "150 not the end" nor "226-still" closes it.
TEST(Reply, MultiLineRuleAndSplitInput) {
    const struct {
        std::string input;
        std::vector<std::pair<int, std::string>> expected;
    } cases[] = {
        {"220 ready\r\n", {{220, "220 ready"}}},
        {"200\r\n", {{200, "200"}}},
        {"230 ok\n", {{230, "230 ok"}}},  // bare LF
        {"220---------- Welcome ----------\r\n220-Local time is now 08:33.\r\n220 You will be "
         "disconnected.\r\n",
         {{220,
           "220---------- Welcome ----------\n220-Local time is now 08:33.\n220 You will be disconnected."}}},
        {"211-Features:\r\n EPRT\r\n MLST type*;size*;\r\n211 End\r\n",
         {{211, "211-Features:\n EPRT\n MLST type*;size*;\n211 End"}}},
        // Continuation lines that look like other replies do not end it.
        {"226-Options: -a -l \r\n150 not the end\r\n226-still\r\n226 30 matches total\r\n",
         {{226, "226-Options: -a -l \n150 not the end\n226-still\n226 30 matches total"}}},
        {"150-Accepted data connection\r\n150 5242880.0 kbytes to download\r\n226 done\r\n",
         {{150, "150-Accepted data connection\n150 5242880.0 kbytes to download"}, {226, "226 done"}}},
        {"426 Transfer aborted.\r\n225 No transfer to ABOR.\r\n200 NOOP ok\r\n",
         {{426, "426 Transfer aborted."}, {225, "225 No transfer to ABOR."}, {200, "200 NOOP ok"}}},
    };
    for (const auto& c : cases) {
        // The whole input at once tests several replies in one piece, while steps of 1 and 3 split
        // codes, separators and CRLF pairs between calls.
        for (std::size_t step : {c.input.size(), std::size_t{1}, std::size_t{3}}) {
            std::vector<FtpReply> got;
            ASSERT_TRUE(ReadAll(c.input, step, &got)) << c.input;
            // Must stop the test on a mismatch, because the loop below indexes expected by the
            // size of got.
            ASSERT_EQ(got.size(), c.expected.size()) << c.input << " step " << step;
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].code, c.expected[i].first) << c.input;
                EXPECT_EQ(got[i].text, c.expected[i].second) << c.input;
            }
        }
    }
}

// The first four inputs break the form of a reply line: no code, two digits, four digits, and a
// first digit out of range. The last two test the bounds; the overlong line has no line break, so
// the reader has to refuse it without waiting for one.
TEST(Reply, RejectsWhatIsNotAReplyAndWhatIsTooLong) {
    const std::string cases[] = {
        "hello\r\n",
        "22 short\r\n",
        "2200 no separator\r\n",
        "620 bad class\r\n",
        std::string(ReplyReader::kMaxLine + 1, '2'),  // a line that never ends
        "220-start\r\n" + std::string(ReplyReader::kMaxReply / 10, 'x').append("\r\n").append([] {
            std::string many;
            // Twelve lines of a tenth of kMaxReply, after one more of that length, add up to about
            // 1.3 times the limit. They follow "220-start", so they count as continuation lines of
            // one reply.
            for (int i = 0; i < 12; ++i) many += std::string(ReplyReader::kMaxReply / 10, 'y') + "\r\n";
            return many;
        }()),
    };
    for (const std::string& input : cases) {
        std::vector<FtpReply> got;
        EXPECT_FALSE(ReadAll(input, input.size(), &got)) << input.substr(0, 40);
        // An error must not be preceded by a partial reply handed out as complete.
        EXPECT_TRUE(got.empty());
    }
}

// The argument is what follows the code and its separator on the last line only, so "257-first" is
// ignored. A bare code gives an empty string.
TEST(Reply, LastLineArgument) {
    FtpReply r{257, "257-first\n257 \"/a b\" created"};
    EXPECT_EQ(r.LastLineArgument(), "\"/a b\" created");
    EXPECT_EQ((FtpReply{213, "213 20261102080910"}).LastLineArgument(), "20261102080910");
    EXPECT_EQ((FtpReply{200, "200"}).LastLineArgument(), "");
}

}  // namespace
}  // namespace orv
