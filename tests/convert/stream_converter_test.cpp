// The conversion loop of a text upload: text-mode reading, chunks, the carried reference, the
// accent flag from the local path, and one loaded table serving several files.
#include "stream_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "marked.h"

namespace orv {
namespace {

using test::Marked;
using test::Shown;

// Name holds an apostrophe and accented letters to exercise quoting and entities. Long refers to
// Name twice, so expanding it also covers references inside values.
const char* const kKeys =
    "#apport Name\n"
    "it's \xE9t\xE9\n"
    "#apport Long\n"
    "[@Name@ @Name@]\n";

KeyTable Loaded() {
    KeyTable t;
    (void)t.LoadBytes(Marked(kKeys), KeyDialect::Orvesta);
    return t;
}

// Feeds `raw` in pieces of `piece` bytes.
std::string Stream(KeyTable* table, bool accents, const std::string& raw, std::size_t piece) {
    StreamConverter conv(table, accents);
    std::string out;
    for (std::size_t at = 0; at < raw.size(); at += piece)
        conv.Feed(std::string_view(raw).substr(at, piece), out);
    // Finish puts out what is still held back, such as a final CR or a reference left open;
    // without it the end of the text would be missing.
    conv.Finish(out);
    return out;
}

struct Upload {
    TextUploadResult result;
    std::string sent;
    int writes = 0;
};

// Reads `file` in chunks; the reader fails after `failReadAt` bytes, the writer on write number
// `failWrite` (0: never).
Upload RunUpload(KeyTable* table, bool accents, const std::string& file, std::size_t chunk,
                 std::size_t failReadAt = std::string::npos, int failWrite = 0) {
    Upload u;
    std::size_t at = 0;
    const ChunkReader read = [&](char* buffer, std::size_t max, std::size_t& got) {
        if (at >= failReadAt) return false;
        // At the end of the file this gives 0, which together with a true return means the end and
        // not an error.
        got = std::min(max, file.size() - at);
        file.copy(buffer, got, at);
        at += got;
        return true;
    };
    const ChunkWriter write = [&](std::string_view bytes) {
        EXPECT_FALSE(bytes.empty());
        // Counted before the comparison, so the failing write is included and 0 never matches.
        if (++u.writes == failWrite) return false;
        u.sent.append(bytes);
        return true;
    };
    u.result = RunTextUpload(read, write, table, accents, chunk);
    return u;
}

TEST(TextMode, CrLfFoldsAcrossEverySplit) {
    const std::string raw = "a\r\nb\r\r\nc\rd\n\r\n\r";
    // Only a CR directly before an LF goes: CR CR LF keeps its first CR, and the lone CR after c
    // and the one at the very end stay.
    const std::string folded = "a\nb\r\nc\rd\n\n\r";
    // The two cuts split the 14 bytes into three pieces. Equal cuts make the middle piece empty,
    // so empty input is covered too.
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        for (std::size_t j = i; j <= raw.size(); ++j) {
            TextModeReader r;
            std::string out;
            r.Feed(raw.substr(0, i), out);
            r.Feed(raw.substr(i, j - i), out);
            r.Feed(raw.substr(j), out);
            r.Finish(out);
            ASSERT_EQ(out, folded) << "cuts at " << i << " and " << j;
        }
    }
}

TEST(StreamConverter, AnyPieceSizeGivesTheWholeResult) {
    const std::string raw =
        Marked("<p>\xE9 @Name@</p>\r\n@lONG^\r\n@undefined~ @@\r\n\xC9 \xA9 @Na\r\nme@ end @Nam");
    KeyTable whole = Loaded();
    std::string expected;
    whole.Convert(Marked("<p>\xE9 @Name@</p>\n@lONG^\n@undefined~ @@\n\xC9 \xA9 @Na\nme@ end @Nam"), expected,
                  {true, KeyDialect::Orvesta, true});
    // Ties the expected text to a literal, so that streaming and whole conversion cannot pass by
    // sharing a mistake in this part.
    ASSERT_EQ(Shown(expected).substr(0, 40), "<p>&eacute; it's &eacute;t&eacute;</p>\n[");

    // The runs share one table, which holds the text of an open reference. Each run ends inside
    // "@Nam", so anything left behind would spoil the next one.
    KeyTable t = Loaded();
    for (std::size_t piece = 1; piece <= raw.size(); ++piece) {
        EXPECT_EQ(Shown(Stream(&t, true, raw, piece)), Shown(expected)) << "pieces of " << piece;
    }
}

TEST(StreamConverter, WithoutTableOnlyLineEndsChange) {
    // Pieces of three bytes put the CR and its LF in different pieces. The accent flag is on and
    // still has no effect without a table.
    const std::string raw = Marked("\xE9 @Name@\r\nx\r");
    EXPECT_EQ(Stream(nullptr, true, raw, 3), Marked("\xE9 @Name@\nx\r"));
}

TEST(StreamConverter, AccentsOnlyForPages) {
    // Only the ending of the file name decides, in either case and as a whole: "page.htmlx" fails,
    // and so does a folder named "dir.htm".
    const struct {
        const char* path;
        bool accents;
    } cases[] = {
        {"site/index.html", true},   {"site/INDEX.HTM", true}, {"a.Html", true},     {".htm", true},
        {"notes.txt", false},        {"page.htmlx", false},    {"page.shtm", false}, {"html", false},
        {"dir.htm/file.cgi", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AccentsForPath(c.path), c.accents) << c.path;
}

TEST(RunTextUpload, ReferenceAcrossChunksAndSizeFar) {
    // A reference straddling the first 1,024-byte boundary, and a file of exactly two chunks
    // (the last read returns nothing).
    std::string file = std::string(1020, 'x') + Marked("@Name@\r\n");
    // The reference and CR LF take 8 bytes after the 1,020 x's, so 1,020 y's fill the file up to
    // 2,048.
    file += std::string(2 * kFtpChunkBytes - file.size(), 'y');
    KeyTable t = Loaded();
    const Upload u = RunUpload(&t, false, file, kFtpChunkBytes);
    ASSERT_TRUE(u.result.ok());
    EXPECT_EQ(u.sent,
              std::string(1020, 'x') + "it's \xE9t\xE9\n" + std::string(2 * kFtpChunkBytes - 1028, 'y'));
    // Converted bytes are counted, not bytes read: the 8 bytes of reference and CR LF become 9, so
    // 2,048 bytes read give 2,049 written.
    EXPECT_EQ(u.result.bytesWritten, u.sent.size());
}

TEST(RunTextUpload, LongOpenReferenceLosesNothing) {
    // An opening byte that no closing byte follows within the work area, longer than any
    // chunk, and a reference still open when the file ends.
    const std::string n(70000, 'n');
    const std::string m(3000, 'm');
    const std::string file = Marked("a @" + n + "\xE9 b @Name@ c @" + m);
    // The first opening byte is given up as plain text, since its closing byte is too far away. If
    // it were paired with the next mark, the one that opens @Name@, that reference would be lost.
    const std::string expected = "a @" + n + "&eacute; b it's &eacute;t&eacute; c @" + m;
    KeyTable t = Loaded();
    for (const std::size_t chunk : {kFtpChunkBytes, kLocalChunkBytes}) {
        const Upload u = RunUpload(&t, true, file, chunk);
        ASSERT_TRUE(u.result.ok());
        const std::string sent = Shown(u.sent);
        // A plain comparison with its own message, since EXPECT_EQ would print two strings of over
        // 70,000 bytes.
        EXPECT_TRUE(sent == expected)
            << "chunk " << chunk << ": " << sent.size() << " bytes, first difference at "
            << std::mismatch(sent.begin(), sent.end(), expected.begin(), expected.end()).first - sent.begin();
    }
}

TEST(RunTextUpload, ReadAndWriteErrorsAreFailures) {
    const std::string file(3000, 'z');
    KeyTable t = Loaded();
    const Upload readFails = RunUpload(&t, false, file, kFtpChunkBytes, 2048);
    EXPECT_EQ(readFails.result.failure, TextUploadResult::Failure::Read);
    EXPECT_EQ(readFails.result.bytesWritten, 2048u);
    const Upload writeFails = RunUpload(&t, false, file, kFtpChunkBytes, std::string::npos, 2);
    EXPECT_EQ(writeFails.result.failure, TextUploadResult::Failure::Write);
    EXPECT_EQ(writeFails.result.bytesWritten, 1024u);
    EXPECT_FALSE(writeFails.result.ok());
}

TEST(RunTextUpload, OneLoadedTableServesSeveralFiles) {
    const std::filesystem::path keys =
        std::filesystem::temp_directory_path() /
        ("orv_stream_keys_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".pmt");
    std::ofstream(keys, std::ios::binary) << Marked(kKeys);
    KeyTable t;
    ASSERT_TRUE(t.Load(keys.string(), KeyDialect::Orvesta).opened);
    std::filesystem::remove(keys);  // the later files must not need it

    // The first file ends inside a reference; the next one starts outside any.
    const Upload first = RunUpload(&t, false, Marked("@Name@ @Na"), kFtpChunkBytes);
    // Had "@Na" stayed in the table, it would join this file's first byte to form "@Na@", and
    // "@name@" would no longer be read as a reference.
    const Upload second = RunUpload(&t, false, Marked("@name@ me@"), kFtpChunkBytes);
    EXPECT_EQ(Shown(first.sent), "it's \xE9t\xE9 @Na");
    EXPECT_EQ(Shown(second.sent), "it's \xE9t\xE9 me@");
}

}  // namespace
}  // namespace orv
