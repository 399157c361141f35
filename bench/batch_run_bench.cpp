// The unattended run of a site that has not changed, as cron starts it: the whole process of
// the installed program (start, scan, comparison, nothing to send, save, exit), against
// `find -printf` listing the same tree in the same run (target <= 3x).
//
//   build/bench/batch_run_bench [FILES]     (default 20000 files)

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "site_bench_common.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using orv::bench::Clock;
using orv::bench::SecondsSince;

namespace {

// Runs `argv` with its standard output and error to /dev/null; the exit status, or -1.
int Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double BestOf(int rounds, const std::vector<std::string>& argv, int* status) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        *status = Run(argv);
        best = std::min(best, SecondsSince(start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    orv::test::TempDir temp;
    const fs::path base = temp.Path();
    const fs::path root = base / "root";
    const fs::path local = base / "master";
    orv::bench::MakeSite(local, files, static_cast<std::int64_t>(files) * 512);
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");

    // Installed as run.sh installs it; the entry reaches the example's emulated server folder.
    const std::string program = (root / "0 0systeme/Orvesta").string();
    if (Run({ORV_CMAKE_COMMAND, "--install", ORV_BINARY_DIR, "--prefix", root.string(), "--component",
             "orvesta"}) != 0 ||
        Run({program, "--install"}) != 0) {
        std::fprintf(stderr, "cannot install into %s\n", root.c_str());
        return 1;
    }
    orv::ConnectionEntry entry;
    entry.name = "X.bench";
    entry.serverUrl = "X";
    entry.login = "bench";
    entry.subAccountFolder = "bench";
    entry.localFolder = local.string();
    entry.connectionType = orv::CT_LOCAL;
    entry.allowedSpace = 2e11;
    std::string bytes;
    fs::create_directories(root / entry.name);
    if (!orv::EncodeParameters(entry, "x", bytes) ||
        !orv::WriteFileAtomically((root / entry.name / "tumb").string(), bytes))
        return 1;

    Clock::time_point start = Clock::now();
    if (Run({program, entry.name}) != 0) {
        std::fprintf(stderr, "the first update failed\n");
        return 1;
    }
    const std::size_t sent = orv::bench::CountFiles(root / "0 example/server/bench");
    std::printf("site: %d files; first update %.2f s (%zu files sent)\n", files, SecondsSince(start), sent);
    if (sent != static_cast<std::size_t>(files)) return 1;

    int ours = 0, find = 0;
    const double oursTime = BestOf(3, {program, entry.name}, &ours);
    const double findTime = BestOf(3, {"find", local.string(), "-printf", "%p %s %T@\\n"}, &find);
    if (ours != 0 || find != 0) {
        std::fprintf(stderr, "a run failed: ours %d, find %d\n", ours, find);
        return 1;
    }
    std::printf("no-change unattended run: ours %.3f s, find -printf %.3f s, ours/find %.2f (target <= 3)\n",
                oursTime, findTime, oursTime / findTime);
    return oursTime / findTime <= 3 ? 0 : 2;
}
