// The decisions behind safe replacement and the conflict check: whether a listed copy is the one
// the tree knows, and which temporary files on the server are leftovers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "far_copy_check.h"
#include "far_temp_name.h"

namespace orv {
namespace {

TEST(FarCopyCheck, ListedCopyAgainstTheTree) {
    struct Case {
        const char* what;
        NodeFlags flags;
        bool text;
        double sizeFar;
        bool listed;
        bool listedFolder;
        std::int64_t listedSize;
        FarCopyCheck want;
    };
    const Case cases[] = {
        {"not known far", 0, false, 0, true, false, 10, FarCopyCheck::Unchecked},
        {"left cut by a send", NF_FAR | NF_FAR_CUT | NF_INCIDENT, false, 4, true, false, 99, FarCopyCheck::Unchecked},
        {"gone", NF_FAR, false, 10, false, false, 0, FarCopyCheck::Missing},
        {"binary, same size", NF_FAR, false, 10, true, false, 10, FarCopyCheck::Same},
        {"binary, other size", NF_FAR, false, 10, true, false, 11, FarCopyCheck::Changed},
        {"a folder took the name", NF_FAR, false, 10, true, true, 10, FarCopyCheck::Changed},
        {"text stored with LF", NF_FAR, true, 10, true, false, 10, FarCopyCheck::Same},
        {"text stored with CR LF", NF_FAR, true, 10, true, false, 14, FarCopyCheck::Same},
        {"text shorter", NF_FAR, true, 10, true, false, 9, FarCopyCheck::Changed},
        {"text beyond every line end", NF_FAR, true, 10, true, false, 21, FarCopyCheck::Changed},
        {"empty text made non-empty", NF_FAR, true, 0, true, false, 1, FarCopyCheck::Changed},
        {"link never looked up", NF_FAR | NF_LINK, false, 7, true, false, 3000, FarCopyCheck::Same},
    };
    for (const Case& c : cases) {
        memofik node(nullptr, "a.html", c.flags, 0, 0, 0, c.sizeFar);
        FindRecord record;
        record.name = "a.html";
        record.size = c.listedSize;
        if (c.listedFolder) record.attributes = FA_DIRECTORY;
        EXPECT_EQ(CheckFarCopy(node, c.listed ? &record : nullptr, c.text), c.want) << c.what;
    }
}

// The server's time of the copy, where the record of the last send holds one: a copy of the
// same size listed at another time is someone else's; times from listings of other resolutions
// agree when their spans meet.
TEST(FarCopyCheck, ListedTimeAgainstTheRecordedOne) {
    constexpr std::int64_t t = 1766412697;        // a time to the second
    constexpr std::int64_t minute = t - t % 60;   // its minute, as LIST gives it
    constexpr std::int64_t day = t - t % 86400;   // its day, as LIST gives an older file
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        ListedTime recorded;
        std::int64_t listedAt;
        std::int32_t listedResolution;
        FarCopyCheck want;
    };
    const Case cases[] = {
        {"no recorded time: size alone", {}, t + 999, 1, FarCopyCheck::Same},
        {"MLST then MLSD, same second", {t, 1}, t, 1, FarCopyCheck::Same},
        {"MLST then MLSD, a second later", {t, 1}, t + 1, 1, FarCopyCheck::Changed},
        {"MLST then MLSD, earlier", {t, 1}, t - 1, 1, FarCopyCheck::Changed},
        {"MLST then LIST of its minute", {t, 1}, minute, 60, FarCopyCheck::Same},
        {"MLST then LIST of the next minute", {t, 1}, minute + 60, 60, FarCopyCheck::Changed},
        {"LIST then MLSD within the minute", {minute, 60}, minute + 59, 1, FarCopyCheck::Same},
        {"LIST then MLSD of the next minute", {minute, 60}, minute + 60, 1, FarCopyCheck::Changed},
        {"LIST then LIST, same minute", {minute, 60}, minute, 60, FarCopyCheck::Same},
        {"LIST then LIST, another minute", {minute, 60}, minute - 60, 60, FarCopyCheck::Changed},
        {"an old file listed to the day", {t, 1}, day, 86400, FarCopyCheck::Same},
        {"listed on another day", {t, 1}, day + 86400, 86400, FarCopyCheck::Changed},
        {"a listing without times", {t, 1}, 0, 1, FarCopyCheck::Same},
        {"noted after a send, undated", {t, 1}, 0, 0, FarCopyCheck::Same},
        {"times at the ends of the range", {-top - 1, 1}, top, 1, FarCopyCheck::Changed},
        {"a span reaching the end", {top - 5, 60}, top, 1, FarCopyCheck::Same},
    };
    for (const Case& c : cases) {
        memofik node(nullptr, "a.html", NF_FAR, 0, 0, 0, 10);
        FindRecord listed;
        listed.name = "a.html";
        listed.size = 10;
        listed.modified = c.listedAt;
        listed.resolution = c.listedResolution;
        EXPECT_EQ(CheckFarCopy(node, &listed, false, c.recorded), c.want) << c.what;
        // The size still decides first.
        listed.size = 11;
        EXPECT_EQ(CheckFarCopy(node, &listed, false, c.recorded), FarCopyCheck::Changed) << c.what;
    }
}

TEST(FarTemporaryName, OwnNamesParseAndStayLiveUntilReleased) {
    const std::string name = NewFarTemporaryName();
    FarTemporaryParts parts;
    ASSERT_TRUE(ParseFarTemporaryName(name, parts)) << name;
    EXPECT_EQ(parts.pid, static_cast<std::uint64_t>(::getpid()));
    EXPECT_NE(NewFarTemporaryName(), name);
    EXPECT_FALSE(IsFarLeftover(name, 0, 0));  // an upload of this process writes it
    ReleaseFarTemporary(name);
    EXPECT_TRUE(IsFarLeftover(name, 0, 0));  // nobody will rename it any more
}

TEST(FarTemporaryName, LeftoversOfThisMachineAndOthers) {
    const std::string own = NewFarTemporaryName();
    ReleaseFarTemporary(own);
    const std::string host = own.substr(own.size() - 12, 8);  // "<host>.tmp" ends the name
    const std::string other = host == "00000000" ? "00000001" : "00000000";
    const std::int64_t now = 1800000000;
    struct Case {
        std::string name;
        std::int64_t age;
        bool leftover;
    };
    const Case cases[] = {
        // A writer process of this machine that has ended: at once, whatever the date.
        {".orvesta-2147483647-1-" + host + ".tmp", 0, true},
        {".orvesta-99999999999-1-" + host + ".tmp", 0, true},
        // One that still runs (this test's parent, say) is left to finish.
        {".orvesta-" + std::to_string(::getppid()) + "-1-" + host + ".tmp", 10 * kForeignLeftoverAge, false},
        // Another machine's: only once far older than any live upload.
        {".orvesta-2147483647-1-" + other + ".tmp", 3600, false},
        {".orvesta-2147483647-1-" + other + ".tmp", kForeignLeftoverAge + 1, true},
        // Not a temporary name of this form.
        {".orvesta-5-1.tmp", kForeignLeftoverAge + 1, false},
        {".orvesta-5-1-" + host + ".tmp.html", kForeignLeftoverAge + 1, false},
        {".orvesta-0-1-" + host + ".tmp", kForeignLeftoverAge + 1, false},
        {".orvesta-5-1-ABCDEF01.tmp", kForeignLeftoverAge + 1, false},
        {"index.html", kForeignLeftoverAge + 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsFarLeftover(c.name, now - c.age, now), c.leftover) << c.name;
}

}  // namespace
}  // namespace orv
