/*
 * Writes files in a scratch folder and reads them back to show that a replacement is complete,
 * keeps the permission bits and leaves no temporary beside the target. WriteFileAtomically is
 * tested as one call; the stepwise route of CreateTemporaryBeside, write and CommitTemporary is
 * tested for both writers. ReadFilePrefix does the reading back and has its own limit tested at
 * the end.
 */
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "temp_dir.h"

namespace orv {
namespace {

// The iterator leaves out only . and .., so a forgotten temporary with a leading dot is counted
// too.
std::size_t EntriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFile, ReplacesTheWholeFileAndKeepsItsMode) {
    test::TempDir dir;
    const std::string path = dir / "tumb";
    std::string error;
    // The length 7 carries the zero byte and the x after it; without it the string would end after
    // its fifth character.
    ASSERT_TRUE(WriteFileAtomically(path, std::string("first\0x", 7), &error)) << error;
    std::string back;
    ASSERT_TRUE(ReadFilePrefix(path, 100, back));
    EXPECT_EQ(back, std::string("first\0x", 7));

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "second", &error)) << error;
    ASSERT_TRUE(ReadFilePrefix(path, 100, back));
    EXPECT_EQ(back, "second");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFile, FailureLeavesNothingBehind) {
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "missing/tumb", "x", &error));
    EXPECT_NE(error.find("missing/tumb"), std::string::npos) << error;

    dir.MakeDir("plok");  // a folder where the file should be
    EXPECT_FALSE(WriteFileAtomically(dir / "plok", "x", &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "plok"));
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// Each program's temporary files carry its own prefix, and the scan knows both as no site file.
TEST(AtomicFile, TemporaryOfEitherWriterIsCommittedOverTheTarget) {
    const struct {
        TempWriter writer;
        const char* prefix;
    } cases[] = {{TempWriter::Orvesta, ".orvesta-"}, {TempWriter::Permutel, ".permutel-"}};
    test::TempDir dir;
    const std::string target = dir / "page.html";
    for (const auto& c : cases) {
        std::string tempPath;
        const int fd = CreateTemporaryBeside(target, tempPath, c.writer);
        ASSERT_GE(fd, 0);
        const std::string name = std::filesystem::path(tempPath).filename();
        EXPECT_TRUE(name.starts_with(c.prefix)) << name;
        EXPECT_TRUE(IsTemporaryName(name)) << name;
        EXPECT_EQ(std::filesystem::path(tempPath).parent_path(), dir.Path());
        // Each round writes its own three bytes, .or and then .pe, so the second read proves that
        // the first round's content was replaced.
        ASSERT_EQ(::write(fd, c.prefix, 3), 3);
        ASSERT_TRUE(CommitTemporary(fd, tempPath, target));
        std::string back;
        ASSERT_TRUE(ReadFilePrefix(target, 100, back));
        EXPECT_EQ(back, std::string(c.prefix, 3));
        EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    }
}

TEST(AtomicFile, ReadStopsAtTheLimit) {
    test::TempDir dir;
    dir.Write("f", "0123456789");
    std::string out;
    // Starts as true, so the false below must come from the call: 10 bytes under a limit of 10 are
    // not too large, under a limit of 4 they are.
    bool tooLarge = true;
    ASSERT_TRUE(ReadFilePrefix(dir / "f", 10, out, &tooLarge));
    EXPECT_EQ(out, "0123456789");
    EXPECT_FALSE(tooLarge);
    ASSERT_TRUE(ReadFilePrefix(dir / "f", 4, out, &tooLarge));
    EXPECT_EQ(out, "0123");
    EXPECT_TRUE(tooLarge);
    EXPECT_FALSE(ReadFilePrefix(dir / "none", 4, out));
    EXPECT_FALSE(ReadFilePrefix(dir.Path(), 4, out));
}

}  // namespace
}  // namespace orv
