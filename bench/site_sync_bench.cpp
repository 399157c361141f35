// A whole site kept in step with a loopback pyftpdlib server: our engine (the document and the
// unattended runner) against lftp's `mirror -R` over one connection, in the same run.
//  (a) the first upload of a fresh site into an empty remote folder: ours / lftp (target <= 1);
//  (b) the same site again with nothing changed: our reopen + update against lftp's no-change
//      mirror (target < 5% of lftp's time, and no connection at all on our side).
//
//   build/bench/site_sync_bench [FILES [MEGABYTES]]     (default 2000 files, 50 MB)

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "ftp_far_side.h"
#include "headless_runner.h"
#include "site_bench_common.h"
#include "snapshot.h"
#include "temp_dir.h"
#include "test_servers.h"
#include "texts.h"
#include "vasko_doc.h"

namespace fs = std::filesystem;
using orv::bench::Clock;
using orv::bench::CountFiles;
using orv::bench::RunLftp;
using orv::bench::SecondsSince;

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::int64_t megabytes = argc > 2 ? std::atoll(argv[2]) : 50;
    orv::SetLanguage(orv::Language::English);

    std::string why;
    auto server = orv::test::TestServer::Start(orv::test::ServerKind::Pyftpdlib, {}, &why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", why.c_str());
        return 1;
    }
    orv::test::TempDir temp;
    const fs::path local = fs::path(temp.Path()) / "master";
    const std::int64_t bytes = orv::bench::MakeSite(local, files, megabytes << 20);
    std::printf("site: %d files, %.1f MB\n", files, static_cast<double>(bytes) / (1 << 20));
    ::setenv("XDG_CONFIG_HOME", (fs::path(temp.Path()) / "config").c_str(), 1);

    // The entry as the connection manager leaves it on disk.
    const fs::path appRoot = fs::path(temp.Path()) / "root";
    if (!orv::bench::MakeEntry(temp.Path(), "bench", *server, local, "site/ours")) {
        std::fprintf(stderr, "cannot write the entry\n");
        return 1;
    }
    orv::HeadlessRunner runner(std::make_shared<orv::StandardFarSides>(orv::DriveMap{}));
    const std::string plok = (appRoot / "bench/plok").string();

    // (a) the first upload.
    const double oursFirst = orv::bench::TimedUpdate(runner, appRoot, "bench");
    if (oursFirst < 0) return 1;
    Clock::time_point start = Clock::now();
    if (RunLftp(*server, local, "site/lftp") != 0) {
        std::fprintf(stderr, "lftp failed\n");
        return 1;
    }
    const double lftpFirst = SecondsSince(start);
    const std::size_t oursSent = CountFiles(server->Site() / "ours");
    const std::size_t lftpSent = CountFiles(server->Site() / "lftp");
    std::printf(
        "(a) whole upload: ours %.2f s (%zu files), lftp %.2f s (%zu files), ours/lftp %.2f (target <= 1)\n",
        oursFirst, oursSent, lftpFirst, lftpSent, oursFirst / lftpFirst);

    // (b) nothing changed: the reopened document finds everything in step and runs nothing.
    // Best of three for each side, the caches being warm for both.
    const std::size_t logBefore = runner.Log().size();
    orv::RunOutcome outcome = orv::RunOutcome::NothingToDo;
    double oursAgain = 1e9, created = 0, opened = 0;
    for (int round = 0; round < 3; ++round) {
        start = Clock::now();
        orv::CVaskoDoc doc(runner, appRoot.string(), "bench", plok);
        const double c = SecondsSince(start);
        if (!doc.OnOpenDocument()) return 1;
        const double o = SecondsSince(start);
        orv::memofik* root = doc.Root();
        const orv::RunOutcome got = doc.UpdateSelection(1, &root);
        if (got != orv::RunOutcome::NothingToDo) outcome = got;
        const double total = SecondsSince(start);
        if (total < oursAgain) {
            oursAgain = total;
            created = c;
            opened = o;
        }
    }
    // Where the reopen spends its time: the snapshot alone, and the comparison alone on the
    // loaded tree; the rest of it is the local scan.
    double snapshotMs = 0, refreshMs = 0;
    {
        orv::CVaskoDoc doc(runner, appRoot.string(), "bench", plok);
        Clock::time_point t = Clock::now();
        const orv::SnapshotReadResult read = orv::ReadSnapshotFile(plok, doc.Rules());
        if (!read.root) return 1;
        snapshotMs = 1000 * SecondsSince(t);
        if (!doc.OnOpenDocument()) return 1;
        t = Clock::now();
        doc.Refresh();
        refreshMs = 1000 * SecondsSince(t);
    }
    std::printf(
        "    ours: parameters %.1f ms, open %.1f ms (snapshot %.1f, comparison %.1f, scan and merge the "
        "rest),"
        " update %.1f ms\n",
        1000 * created, 1000 * (opened - created), snapshotMs, refreshMs, 1000 * (oursAgain - opened));
    double lftpAgain = 1e9;
    for (int round = 0; round < 3; ++round) {
        start = Clock::now();
        if (RunLftp(*server, local, "site/lftp") != 0) {
            std::fprintf(stderr, "lftp failed\n");
            return 1;
        }
        lftpAgain = std::min(lftpAgain, SecondsSince(start));
    }
    const bool connected = outcome != orv::RunOutcome::NothingToDo || runner.Log().size() != logBefore;
    std::printf("(b) no change: ours %.3f s (%s), lftp %.2f s, ours/lftp %.1f%% (target < 5%%)\n", oursAgain,
                connected ? "CONNECTED: something was scheduled" : "no connection, no data connection",
                lftpAgain, 100.0 * oursAgain / lftpAgain);
    return connected || oursSent != static_cast<std::size_t>(files) ? 1 : 0;
}
