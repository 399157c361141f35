// A replacing download reaches the disk before it is renamed over the old file, and creating its
// temporary file never touches the process-wide file mode mask, which other threads rely on.
//
// This program watches three calls of the C library: the definitions below take their place for
// the whole executable (the static libraries under test included) and forward to the real ones.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine_site.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_calls;
std::atomic<bool> g_recording{false};

std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename();
}

std::string PathOfDescriptor(int fd) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string("?");
}

void Record(const std::string& call) {
    if (!g_recording.load()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(call);
}

template <class F>
F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
    static const auto real = Real<mode_t (*)(mode_t)>("umask");
    Record("umask");
    return real(mask);
}

extern "C" int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    if (g_recording.load()) Record("fsync " + NameOf(PathOfDescriptor(fd)));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    if (g_recording.load()) Record("rename " + NameOf(from) + " " + NameOf(to));
    return real(from, to);
}

namespace orv {
namespace {

using enginetest::EngineSite;
using enginetest::Slurp;

// Fetches every far file of `site` in reverse, recording the watched calls of the run.
std::vector<std::string> FetchAll(EngineSite& site) {
    site.Load();
    EXPECT_TRUE(site.ReadFarListing().ok) << site.LogText();
    FullRefresh(*site.root, true);
    site.stack.Clear();
    site.root->ListOperations(site.stack);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.clear();
    }
    g_recording = true;
    const TransferResult result = site.runner->Run(site.Target(), 1);
    g_recording = false;
    EXPECT_TRUE(result.ok) << site.LogText();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

TEST(DownloadDurability, TheTemporaryFileIsSyncedBeforeItReplacesTheOldOne) {
    EngineSite site;
    site.dir.Write("here/page.bin", "old");
    ASSERT_EQ(::chmod(site.Here("page.bin").c_str(), 0640), 0);
    site.dir.Write("far/page.bin", "new contents");
    site.dir.SetTime("here/page.bin", 1600000000);
    site.dir.SetTime("far/page.bin", 1700000000);
    const std::vector<std::string> calls = FetchAll(site);
    EXPECT_EQ(Slurp(site.Here("page.bin")), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(site.Here("page.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's mode

    // The rename of the temporary file, and a sync of that same file before it.
    std::string temp;
    std::size_t renamedAt = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& c = calls[i];
        if (c.rfind("rename ", 0) == 0 && c.size() > 9 && c.compare(c.size() - 9, 9, " page.bin") == 0) {
            temp = c.substr(7, c.size() - 16);
            renamedAt = i;
        }
    }
    ASSERT_LT(renamedAt, calls.size()) << ::testing::PrintToString(calls);
    bool synced = false;
    for (std::size_t i = 0; i < renamedAt; ++i) synced = synced || calls[i] == "fsync " + temp;
    EXPECT_TRUE(synced) << ::testing::PrintToString(calls);
}

TEST(DownloadDurability, ANewFileGetsTheUsualModeWithoutTouchingTheMask) {
    EngineSite site;
    site.dir.Write("far/fresh.bin", "fresh");
    const mode_t before = ::umask(027);
    const std::vector<std::string> calls = FetchAll(site);
    (void)::umask(before);
    EXPECT_EQ(Slurp(site.Here("fresh.bin")), "fresh");
    struct stat st {};
    ASSERT_EQ(::stat(site.Here("fresh.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 less the mask
    for (const std::string& call : calls) EXPECT_NE(call, "umask");
}

}  // namespace
}  // namespace orv
