// The program's own temporary files in the local folder: what a download or a whole-file write
// leaves there for a moment, or for good after a crash.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "atomic_file.h"
#include "site_rules.h"
#include "temp_dir.h"
#include "tree.h"

namespace orv {
namespace {

// A process number that was just in use and is free now.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    (void)::waitpid(pid, &status, 0);
    return pid;
}

TEST(ScanOfOwnTemporaries, NeverSiteFilesAndStaleOnesGo) {
    const std::string ended = std::to_string(EndedProcess());
    const std::string alive = std::to_string(::getpid());
    const struct {
        std::string path;
        bool siteFile;
        bool remains;
    } cases[] = {
        {".orvesta-" + ended + "-3.tmp", false, false},  // its writer crashed
        {"sub/.orvesta-" + ended + "-0.tmp", false, false},
        {".permutel-" + ended + "-12.tmp", false, false},
        {".orvesta-" + alive + "-7.tmp", false, true},  // still being written
        // Names that only look alike are the user's.
        {".orvesta-notes.tmp", true, true},
        {".orvesta-12-x.tmp", true, true},
        {".orvesta-12-3.tmp.bak", true, true},
        {"orvesta-12-3.tmp", true, true},
        {"sub/page.htm", true, true},
    };
    test::TempDir dir;
    for (const auto& c : cases) dir.Write("site/" + c.path, "x");
    SiteRules rules;
    rules.m_localRoot = dir / "site";
    memodir root(64, nullptr, "", NF_HERE | NF_FAR, 0, 0, 0.0, 0.0);
    root.ScanFolder("", rules);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(root.FindByPath(c.path) != nullptr, c.siteFile);
        EXPECT_EQ(std::filesystem::exists(dir / ("site/" + c.path)), c.remains);
    }

    // The engine's rescan of one name after a download sees it the same way.
    memodir* sub = static_cast<memodir*>(root.FindByPath("sub"));
    ASSERT_NE(sub, nullptr);
    dir.Write("site/sub/.orvesta-" + alive + "-8.tmp", "x");
    sub->ScanOne(".orvesta-" + alive + "-8.tmp", rules);
    EXPECT_EQ(root.FindByPath("sub/.orvesta-" + alive + "-8.tmp"), nullptr);
}

TEST(TemporaryNames, AreShortAndRecognised) {
    test::TempDir dir;
    const std::string target = dir / (std::string(250, 'n'));
    std::string temp;
    const int fd = CreateTemporaryBeside(target, temp);
    ASSERT_GE(fd, 0) << temp;
    const std::string name = std::filesystem::path(temp).filename();
    EXPECT_LT(name.size(), 40u);
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), std::filesystem::path(dir.Path()));
    EXPECT_TRUE(IsTemporaryName(name));
    EXPECT_FALSE(IsStaleTemporaryName(name));  // this process writes it
    ASSERT_TRUE(CommitTemporary(fd, temp, target));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(temp));
}

}  // namespace
}  // namespace orv
