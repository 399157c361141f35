// Local scan speed against find(1) on the same 100,000-file folder.
//
// Builds the folder in a temporary directory (one folder of 20,000 files, ten of 3,000, the
// rest spread over 500 small folders two levels deep), then times, best of three with warm
// caches:
//   find  — find DIR -printf '%p %s %T@\n' > /dev/null
//   scan  — a scan into a fresh root plus the full refresh (inheritance, compaction, states)
//   snapshot — save and load of that tree, marked synchronized so that every node is written
// and prints each against find. Target for the scan: within 3x.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "comparison.h"
#include "site_rules.h"
#include "snapshot.h"
#include "tree.h"

extern char** environ;

namespace {

constexpr int kFiles = 100000;
constexpr int kRuns = 3;

const char* const kExtensions[] = {".htm", ".html", ".gif", ".jpg", ".txt", ".css"};

void MakeFiles(const std::string& folder, int count, int& made) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count && made < kFiles; ++i, ++made) {
        const std::string path = folder + "/File" + std::to_string(i) + kExtensions[made % 6];
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        // A few sizes, so that the statistics add something.
        if (made % 7 == 0 && ftruncate(fd, made % 5000) != 0) std::perror("ftruncate");
        close(fd);
    }
}

void BuildSite(const std::string& root) {
    int made = 0;
    MakeFiles(root + "/big", 20000, made);
    for (int i = 0; i < 10; ++i) MakeFiles(root + "/mid" + std::to_string(i), 3000, made);
    for (int i = 0; made < kFiles; ++i) {
        MakeFiles(root + "/small" + std::to_string(i / 20) + "/Sub" + std::to_string(i), 100, made);
    }
}

double BestSeconds(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void RunFind(const std::string& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string format = "%p %s %T@\\n";
    std::string dir = root;
    char program[] = "find";
    char option[] = "-printf";
    char* argv[] = {program, dir.data(), option, format.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

std::size_t CountNodes(const orv::memodir& folder) {
    std::size_t n = 0;
    for (int i = 0; i < folder.ChildCount(); ++i) {
        const orv::memofik* child = folder.Child(i);
        ++n;
        if (child->IsFolder()) n += CountNodes(static_cast<const orv::memodir&>(*child));
    }
    return n;
}

}  // namespace

int main() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvesta-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = tmpl;
    std::printf("site_bench: building %d files in %s\n", kFiles, root.c_str());
    BuildSite(root);

    orv::SiteRules rules;
    rules.m_localRoot = root;
    orv::SplitList("txt htm html cgi", rules.m_textList);
    orv::SplitList("bak", rules.m_ignoreList);

    RunFind(root);  // warm the caches
    const double find = BestSeconds([&] { RunFind(root); });
    std::size_t nodes = 0;
    const double scan = BestSeconds([&] {
        orv::memodir tree(64, nullptr, "", orv::NF_HERE | orv::NF_FAR, 0, 0, 0, 0);
        tree.ScanFolder("", rules);
        orv::FullRefresh(tree, false);
        nodes = CountNodes(tree);
    });

    orv::memodir tree(64, nullptr, "", orv::NF_HERE | orv::NF_FAR, 0, 0, 0, 0);
    tree.ScanFolder("", rules);
    orv::FullRefresh(tree, false);
    tree.MarkSynchronized(false);
    const std::string snapshot = root + "/plok";
    bool saved = true;
    std::size_t loaded = 0;
    const double save = BestSeconds([&] { saved = saved && orv::WriteSnapshotFile(snapshot, tree); });
    const double load = BestSeconds([&] {
        orv::SnapshotReadResult read = orv::ReadSnapshotFile(snapshot, rules);
        loaded = read.root ? CountNodes(*read.root) : 0;
    });

    std::printf("find              %8.3f s\n", find);
    std::printf("scan + refresh    %8.3f s  (%zu nodes)  ratio %.2f (target <= 3)\n", scan, nodes,
                scan / find);
    std::printf("snapshot save     %8.3f s  ratio %.2f%s\n", save, save / find, saved ? "" : "  (FAILED)");
    std::printf("snapshot load     %8.3f s  ratio %.2f  (%zu nodes)\n", load, load / find, loaded);

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
