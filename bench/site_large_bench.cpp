// A large site in one command against a loopback server: our document and unattended runner
// against lftp's `mirror -R` over one connection on the same tree, in the same run.
//  (a) the whole site sent into an empty remote folder: ours (one update command, one login) /
//      lftp, in passive and in active mode (ours is active by default, lftp passive). Each run
//      starts once the closed data connections of the one before have left TIME_WAIT: in active
//      mode, with some 10,000 of them on the loopback, every listening data socket takes the
//      kernel milliseconds to find a free port, for any client;
//  (b) one file in a hundred changed: our reopen + update / lftp's mirror of the same change,
//      both in passive mode.
// Each side writes into its own remote folder; the run fails unless every file arrived.
//
//   build-bench/bench/site_large_bench [FILES [MEGABYTES [vsftpd]]]   (default 20000 files, 40 MB,
//                                                                       pyftpdlib)

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

#include "ftp_far_side.h"
#include "headless_runner.h"
#include "site_bench_common.h"
#include "temp_dir.h"
#include "test_servers.h"
#include "texts.h"
#include "vasko_doc.h"

namespace fs = std::filesystem;
using orv::bench::Clock;
using orv::bench::CountFiles;
using orv::bench::RunLftp;
using orv::bench::SecondsSince;

namespace {

// Waits (at most 90 s) until few TCP connections are left in TIME_WAIT; how many are left.
std::size_t WaitForTimeWait() {
    std::size_t waiting = 0;
    for (int i = 0; i < 90; ++i) {
        waiting = 0;
        for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            std::ifstream in(table);
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream fields(line);
                std::string slot, local, remote, state;
                fields >> slot >> local >> remote >> state;
                waiting += state == "06" ? 1 : 0;
            }
        }
        if (waiting < 500) break;
        ::sleep(1);
    }
    return waiting;
}

double LftpMirror(const orv::test::TestServer& server, const fs::path& local, const std::string& remote,
                  bool active) {
    const Clock::time_point start = Clock::now();
    if (RunLftp(server, local, remote, active) != 0) {
        std::fprintf(stderr, "lftp failed\n");
        return -1;
    }
    return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::int64_t megabytes = argc > 2 ? std::atoll(argv[2]) : 40;
    const bool vsftpd = argc > 3 && std::strcmp(argv[3], "vsftpd") == 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    orv::SetLanguage(orv::Language::English);

    std::string why;
    auto server = orv::test::TestServer::Start(
        vsftpd ? orv::test::ServerKind::Vsftpd : orv::test::ServerKind::Pyftpdlib, {}, &why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", why.c_str());
        return 1;
    }
    orv::test::TempDir temp;
    const fs::path local = fs::path(temp.Path()) / "master";
    const std::int64_t bytes = orv::bench::MakeSite(local, files, megabytes << 20);
    const auto each = static_cast<std::size_t>(bytes / files);
    std::printf("site: %d files in %d folders, %.1f MB, server %s\n", files, (files + 49) / 50,
                static_cast<double>(bytes) / (1 << 20), server->Name());
    ::setenv("XDG_CONFIG_HOME", (fs::path(temp.Path()) / "config").c_str(), 1);
    const fs::path appRoot = fs::path(temp.Path()) / "root";
    bool complete = true;

    // (a) the whole site, once per mode.
    for (const bool passive : {true, false}) {
        const std::string mode = passive ? "passive" : "active";
        if (!orv::bench::MakeEntry(temp.Path(), mode, *server, local, "site/ours-" + mode)) {
            std::fprintf(stderr, "cannot write the entry\n");
            return 1;
        }
        const fs::path lftpFolder = server->Site() / ("lftp-" + mode);
        fs::create_directories(lftpFolder);
        server->Adopt(lftpFolder);
        orv::HeadlessRunner runner(std::make_shared<orv::StandardFarSides>(orv::DriveMap{}, passive));
        const std::size_t waitingOurs = WaitForTimeWait();
        const double ours = orv::bench::TimedUpdate(runner, appRoot, mode);
        if (ours < 0) return 1;
        const std::size_t waitingLftp = WaitForTimeWait();
        const double lftp = LftpMirror(*server, local, "site/lftp-" + mode, !passive);
        if (lftp < 0) return 1;
        const std::size_t oursSent = CountFiles(server->Site() / ("ours-" + mode));
        const std::size_t lftpSent = CountFiles(lftpFolder);
        const std::size_t logins = orv::bench::Logins(runner);
        std::printf("(a) whole site, %s: ours %.2f s (one command, %zu login, %zu files), lftp %.2f s "
                    "(%zu files), ours/lftp %.2f (target <= 1); TIME_WAIT at start %zu / %zu\n",
                    mode.c_str(), ours, logins, oursSent, lftp, lftpSent, ours / lftp, waitingOurs,
                    waitingLftp);
        complete = complete && oursSent == static_cast<std::size_t>(files) &&
                   lftpSent == static_cast<std::size_t>(files) && logins == 1;
    }

    // (b) one file in a hundred changed, a second later than the rest; each side on its own
    // passive copy from (a).
    const int step = 100;
    for (int i = 1; i < files; i += step) orv::bench::WriteSiteFile(local, i, each, 1);
    const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(1);
    for (int i = 1; i < files; i += step) fs::last_write_time(local / orv::bench::SiteFileName(i), later);
    orv::HeadlessRunner runner(std::make_shared<orv::StandardFarSides>(orv::DriveMap{}, true));
    (void)WaitForTimeWait();
    const double ours = orv::bench::TimedUpdate(runner, appRoot, "passive");
    if (ours < 0) return 1;
    const double lftp = LftpMirror(*server, local, "site/lftp-passive", false);
    if (lftp < 0) return 1;
    std::printf("(b) %d files changed: ours %.2f s (%zu login), lftp %.2f s, ours/lftp %.3f\n",
                (files + step - 2) / step, ours, orv::bench::Logins(runner), lftp, ours / lftp);
    const std::string changed = orv::bench::SiteFileName(files > step ? 1 + step : 1);
    complete = complete && orv::test::ReadFile(server->Site() / "ours-passive" / changed) ==
                               orv::test::ReadFile(local / changed);
    if (!complete) std::fprintf(stderr, "INCOMPLETE: a side is missing files, logged in again or missed the change\n");
    return complete ? 0 : 1;
}
