/*
 * Checks the text file of options kept for each entry: parsing, formatting, and loading and saving
 * along with the entry. Parsing starts from the defaults, replaces those whose value is acceptable
 * and collects lines it does not understand; formatting writes both back. The later tests go
 * through LoadParameters and SaveParameters in a temporary folder, and then check that saving
 * identical bytes leaves the file in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "entry_options.h"
#include "parameters_file.h"
#include "temp_dir.h"

namespace orv {
namespace {

// A full pin of 32 colon-separated pairs in capitals. The short one in the bad-value cases is
// dropped.
const std::string kPin =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";

TEST(EntryOptions, EmptyTextGivesTheDefaults) {
    const EntryOptions o = ParseEntryOptions("");
    EXPECT_EQ(o.tls, TlsMode::WhenOffered);
    EXPECT_TRUE(o.safeReplace);
    EXPECT_TRUE(o.conflictCheck);
    EXPECT_FALSE(o.sendOnDateChange);
    EXPECT_TRUE(o.contentHash);
    EXPECT_EQ(o.connections, 4);
    EXPECT_FALSE(o.clockOffsetKnown);
    EXPECT_TRUE(o.tlsPin.empty());
}

TEST(EntryOptions, ValuesAndBadValues) {
    struct Case {
        const char* text;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*check)(const EntryOptions&);
    } cases[] = {
        {"tls = required\n", [](const EntryOptions& o) { EXPECT_EQ(o.tls, TlsMode::Required); }},
        {"tls=plain\r\n", [](const EntryOptions& o) { EXPECT_EQ(o.tls, TlsMode::Plain); }},
        {"tls = never\n", [](const EntryOptions& o) { EXPECT_EQ(o.tls, TlsMode::WhenOffered); }},
        {"connections = 8\n", [](const EntryOptions& o) { EXPECT_EQ(o.connections, 8); }},
        {"connections = 9\n", [](const EntryOptions& o) { EXPECT_EQ(o.connections, 4); }},
        {"connections = 0\n", [](const EntryOptions& o) { EXPECT_EQ(o.connections, 4); }},
        {"connections = 2x\n", [](const EntryOptions& o) { EXPECT_EQ(o.connections, 4); }},
        {"safe_replace = no\n", [](const EntryOptions& o) { EXPECT_FALSE(o.safeReplace); }},
        {"safe_replace = maybe\n", [](const EntryOptions& o) { EXPECT_TRUE(o.safeReplace); }},
        {"clock_offset = -3600\n",
         [](const EntryOptions& o) {
             EXPECT_TRUE(o.clockOffsetKnown);
             EXPECT_EQ(o.clockOffsetSeconds, -3600);
         }},
        {"clock_offset = 999999\n", [](const EntryOptions& o) { EXPECT_FALSE(o.clockOffsetKnown); }},
        {"tls_pin = ab:cd\n", [](const EntryOptions& o) { EXPECT_TRUE(o.tlsPin.empty()); }},
    };
    // A value that cannot be used leaves the default standing. For connections, 8 is taken, while
    // 9, 0 and "2x" each end as 4, so a number with trailing text is not read as its leading
    // digits.
    for (const Case& c : cases) {
        // Adds the option text to failure messages; the checks sit in lambdas and would not
        // otherwise show which input they were given.
        SCOPED_TRACE(c.text);
        c.check(ParseEntryOptions(c.text));
    }
}

TEST(EntryOptions, RoundTripKeepsLinesItDoesNotKnow) {
    // The line for future_key ends in two carriage returns, and both must be gone from the stored
    // line.
    const std::string text = "# written by hand\ntls = required\nfuture_key = 42\r\r\ntls_pin = " + kPin +
                             "\nnot a key line\nclock_offset = 7200\nsend_on_date_change = yes\n";
    const EntryOptions o = ParseEntryOptions(text);
    EXPECT_EQ(o.tlsPin, kPin);
    EXPECT_EQ(o.clockOffsetSeconds, 7200);
    EXPECT_TRUE(o.sendOnDateChange);
    // The comment, the unknown key and the line without an equals sign are kept, in the order they
    // were read.
    ASSERT_EQ(o.otherLines.size(), 3u);
    EXPECT_EQ(o.otherLines[0], "# written by hand");
    EXPECT_EQ(o.otherLines[1], "future_key = 42");
    const std::string written = FormatEntryOptions(o);
    EXPECT_NE(written.find("future_key = 42\n"), std::string::npos);
    EXPECT_EQ(ParseEntryOptions(written), o);
    // Formatting what was just formatted gives the same bytes, so repeated load and save cycles do
    // not make the file grow or change.
    EXPECT_EQ(FormatEntryOptions(ParseEntryOptions(written)), written);
}

TEST(EntryOptions, TravelWithTheEntryAndAMissingFileMeansDefaults) {
    test::TempDir root;
    ConnectionEntry entry;
    entry.name = "site";
    entry.serverUrl = "ftp.example.org";
    std::filesystem::create_directories(root.Path() + "/site");
    ASSERT_TRUE(SaveParameters(entry, root.Path()));

    ConnectionEntry loaded;
    // The name has to be set before loading, because it tells which folder below the root belongs
    // to the entry.
    loaded.name = "site";
    ASSERT_TRUE(LoadParameters(loaded, root.Path()));
    EXPECT_EQ(loaded.options, EntryOptions());

    const std::string path = OptionsFilePath(root.Path() + "/site");
    std::filesystem::remove(path);
    // The temporary stream is closed at the end of the statement, so the text is on disk before it
    // is loaded.
    std::ofstream(path) << "connections = 2\nkept = line\n";
    ASSERT_TRUE(LoadParameters(loaded, root.Path()));
    EXPECT_EQ(loaded.options.connections, 2);
    // Changing one option must leave the others alone: the save writes tls anew and still carries
    // the connections value and the unknown line.
    loaded.options.tls = TlsMode::Required;
    ASSERT_TRUE(SaveParameters(loaded, root.Path()));
    std::stringstream back;
    back << std::ifstream(path).rdbuf();
    EXPECT_NE(back.str().find("tls = required\n"), std::string::npos);
    EXPECT_NE(back.str().find("connections = 2\n"), std::string::npos);
    EXPECT_NE(back.str().find("kept = line\n"), std::string::npos);
}

// The options are saved with every save of the entry: unchanged bytes are not written again (an
// atomic write would put a new file in place), changed ones are.
TEST(EntryOptions, ASaveOfTheSameBytesLeavesTheFileAlone) {
    test::TempDir root;
    const std::string path = root.Path() + "/options";
    // The inode number tells a file left alone from one replaced by a new file of the same name
    // and content, which reading the text could not show.
    auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_ino;
    };
    EntryOptions options;
    options.connections = 3;
    ASSERT_TRUE(SaveEntryOptions(path, options));
    const auto first = inode();
    ASSERT_TRUE(SaveEntryOptions(path, options));
    EXPECT_EQ(inode(), first);
    {
        std::ofstream(path, std::ios::app) << "x";  // one byte more than this save would write
    }
    // The file now starts with exactly the bytes to be written and has one more. Comparing just
    // that many bytes would find them equal and leave the stray character in place.
    ASSERT_TRUE(SaveEntryOptions(path, options));
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str(), FormatEntryOptions(options));  // a longer file is no match
    options.connections = 5;
    ASSERT_TRUE(SaveEntryOptions(path, options));
    EntryOptions back;
    ASSERT_TRUE(LoadEntryOptions(path, back));
    EXPECT_EQ(back, options);
}

}  // namespace
}  // namespace orv
