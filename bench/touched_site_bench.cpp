// A site whose every file got a new date but kept its bytes (a fresh checkout, a copy, a build
// step), kept in step with a loopback server: the run that reads and digests each file and
// sends none, against the run that sends them all again (the entry's content digest off).
//
//   build/bench/touched_site_bench [FILES [MEGABYTES]]     (default 20000 files, 100 MB)

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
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
using orv::bench::SecondsSince;

namespace {

struct Timed {
    bool ok = false;
    double openSeconds = 0;  // parameters, snapshot, scan, comparison
    double runSeconds = 0;   // the transfer run and the save
    int lines = 0;           // log lines of the run
};

Timed UpdateEntry(orv::HeadlessRunner& runner, const fs::path& appRoot, const std::string& name) {
    Timed t;
    const std::size_t before = runner.Log().size();
    const Clock::time_point start = Clock::now();
    orv::CVaskoDoc doc(runner, appRoot.string(), name, (appRoot / name / "plok").string());
    if (!doc.OnOpenDocument()) return t;
    t.openSeconds = SecondsSince(start);
    orv::memofik* root = doc.Root();
    const orv::RunOutcome outcome = doc.UpdateSelection(1, &root);
    t.runSeconds = SecondsSince(start) - t.openSeconds;
    t.ok = outcome == orv::RunOutcome::Ran && doc.LastTransfer().ok;
    t.lines = static_cast<int>(runner.Log().size() - before);
    return t;
}

// Gives every file below `folder` the date `seconds`, bytes untouched.
void Touch(const fs::path& folder, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) (void)::utimensat(AT_FDCWD, e.path().c_str(), times, 0);
}

// Server copies changed since `since` (their modification time is the upload's).
std::size_t WrittenSince(const fs::path& folder, std::int64_t since) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (e.is_regular_file() && ::stat(e.path().c_str(), &st) == 0 && st.st_mtime >= since) ++n;
    }
    return n;
}

void Age(const fs::path& folder) { Touch(folder, 1500000000); }

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::int64_t megabytes = argc > 2 ? std::atoll(argv[2]) : 100;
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
    std::printf("site: %d files, %.1f MB, pyftpdlib on loopback\n", files, static_cast<double>(bytes) / (1 << 20));
    ::setenv("XDG_CONFIG_HOME", (fs::path(temp.Path()) / "config").c_str(), 1);

    const fs::path appRoot = fs::path(temp.Path()) / "root";
    // Two entries on the same local folder, each with its own remote folder.
    if (!orv::bench::MakeEntry(temp.Path(), "digest", *server, local, "site/digest") ||
        !orv::bench::MakeEntry(temp.Path(), "plain", *server, local, "site/plain")) {
        std::fprintf(stderr, "cannot write the entries\n");
        return 1;
    }
    {
        orv::ConnectionEntry plain;
        plain.name = "plain";
        if (!orv::LoadParameters(plain, appRoot.string())) return 1;
        plain.options.contentHash = false;
        if (!orv::SaveParameters(plain, appRoot.string())) return 1;
    }
    orv::HeadlessRunner runner(std::make_shared<orv::StandardFarSides>(orv::DriveMap{}));

    for (const char* name : {"digest", "plain"}) {
        const Timed first = UpdateEntry(runner, appRoot, name);
        if (!first.ok) {
            std::fprintf(stderr, "first upload of %s failed\n", name);
            return 1;
        }
        std::printf("first upload (%s): %.2f s\n", name, first.openSeconds + first.runSeconds);
    }
    Age(server->Site());

    // Every local file touched, none changed.
    Touch(local, static_cast<std::int64_t>(std::time(nullptr)) + 60);
    const std::int64_t since = static_cast<std::int64_t>(std::time(nullptr)) - 1;
    const Timed digest = UpdateEntry(runner, appRoot, "digest");
    const Timed plain = UpdateEntry(runner, appRoot, "plain");
    if (!digest.ok || !plain.ok) {
        std::fprintf(stderr, "a touched run failed\n");
        return 1;
    }
    const std::size_t sentDigest = WrittenSince(server->Site() / "digest", since);
    const std::size_t sentPlain = WrittenSince(server->Site() / "plain", since);
    std::printf("touched, digest on : open %.2f s, run %.2f s, %zu files written on the server, %d log lines\n",
                digest.openSeconds, digest.runSeconds, sentDigest, digest.lines);
    std::printf("touched, digest off: open %.2f s, run %.2f s, %zu files written on the server, %d log lines\n",
                plain.openSeconds, plain.runSeconds, sentPlain, plain.lines);
    const double withDigest = digest.openSeconds + digest.runSeconds;
    const double without = plain.openSeconds + plain.runSeconds;
    std::printf("digest on / off: %.1f%% of the time; %.0f MB/s digested\n", 100.0 * withDigest / without,
                static_cast<double>(bytes) / (1 << 20) / digest.runSeconds);
    return sentDigest == 0 && sentPlain == static_cast<std::size_t>(files) ? 0 : 1;
}
