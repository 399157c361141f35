// Our engine against lftp and rclone over a link with a round trip of 30 ms (a relay that holds
// every byte, data connections included, 15 ms each way), in the same run, on the same server:
//  (a) the whole upload of a fresh site of 2,000 files: ours, lftp's `mirror -R`, rclone's sync;
//  (b) 10 files touched in a site of 20,000 that each side sent before (without the delay):
//      our update, lftp's mirror, rclone's sync, all over the delay.
// The relay counts the commands of each run. Every side uses the same number of connections
// (1 unless told; rclone: as many transfers and checkers).
//
//   build-bench/bench/latency_bench [FILES [SITE_FILES [RTT_MS [CONNECTIONS [vsftpd]]]]]
//                                    (default 2000 20000 30 1, pyftpdlib)

#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ftp_far_side.h"
#include "headless_runner.h"
#include "latency_relay.h"
#include "parameters_file.h"
#include "site_bench_common.h"
#include "temp_dir.h"
#include "test_servers.h"
#include "texts.h"
#include "vasko_doc.h"

namespace fs = std::filesystem;
using orv::bench::Clock;
using orv::bench::CountFiles;
using orv::bench::SecondsSince;

namespace {

struct Side {
    double seconds = -1;
    std::int64_t commands = 0;
    std::string verbs;  // the commands by verb, "CWD 3, STOR 10, ..."
};

// The relay's counts since its last reset, into `side`.
void Counted(const orv::test::LatencyRelay& relay, Side& side) {
    side.commands = relay.Commands();
    side.verbs.clear();
    for (const auto& [verb, count] : relay.CommandsByVerb())
        side.verbs += (side.verbs.empty() ? "" : ", ") + verb + " " + std::to_string(count);
}

// The entry `name` talks to `port` with `connections` connections.
bool PointEntry(const fs::path& appRoot, const std::string& name, int port, int connections) {
    orv::ConnectionEntry entry;
    entry.name = name;
    if (!orv::LoadParameters(entry, appRoot.string())) return false;
    entry.serverUrl = "127.0.0.1:" + std::to_string(port);
    entry.options.connections = connections;
    return orv::SaveParameters(entry, appRoot.string());
}

std::string Obscured(const std::string& password) {
    const std::string command = "rclone obscure '" + password + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    std::string text = got ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// rclone's sync of `local` into `remote` through `port`; its time, or -1.
double Rclone(const orv::test::TestServer& server, int port, const std::string& obscured, const fs::path& local,
              const std::string& remote, int connections) {
    const std::string n = std::to_string(connections);
    const std::string target =
        ":ftp,host=127.0.0.1,port=" + std::to_string(port) + ",user=" + server.User() + ",pass=" + obscured + ":" + remote;
    const std::string command = "rclone sync -q --transfers " + n + " --checkers " + n + " '" + local.string() +
                                "' '" + target + "' --config /dev/null";
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return SecondsSince(start);
}

double Lftp(const orv::test::TestServer& server, int port, const fs::path& local, const std::string& remote,
            int connections) {
    const Clock::time_point start = Clock::now();
    if (orv::bench::RunLftp(server, local, remote, false, port, connections) != 0) return -1;
    return SecondsSince(start);
}

void Print(const char* what, const char* who, const Side& side, int files, double reference) {
    std::printf("%-28s %-8s %9.2f s %10.2f %12.2f\n", what, who, side.seconds,
                static_cast<double>(side.commands) / files, reference > 0 ? side.seconds / reference : 0.0);
    std::printf("    %s\n", side.verbs.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int siteFiles = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int rttMs = argc > 3 ? std::atoi(argv[3]) : 30;
    const int connections = argc > 4 ? std::atoi(argv[4]) : 1;
    const bool vsftpd = argc > 5 && std::strcmp(argv[5], "vsftpd") == 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    orv::SetLanguage(orv::Language::English);
    std::string why;
    auto server = orv::test::TestServer::Start(
        vsftpd ? orv::test::ServerKind::Vsftpd : orv::test::ServerKind::Pyftpdlib, {}, &why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", why.c_str());
        return 1;
    }
    orv::test::TempDir temp;
    const fs::path base = temp.Path();
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    const fs::path appRoot = base / "root";
    const std::string obscured = Obscured(server->Password());
    orv::test::LatencyRelay relay(server->Port(), rttMs / 2);
    orv::HeadlessRunner runner(std::make_shared<orv::StandardFarSides>(orv::DriveMap{}, true));
    std::printf("server %s, round trip %d ms through the relay, %d connection(s) each; passive mode\n",
                server->Name(), rttMs, connections);
    std::printf("%-28s %-8s %11s %10s %12s\n", "run", "who", "time", "cmd/file", "vs ours");
    bool complete = true;

    // (a) the whole upload of a fresh site.
    const fs::path small = base / "small";
    orv::bench::MakeSite(small, files, static_cast<std::int64_t>(files) * 2048);
    Side ours, lftp, rclone;
    if (!orv::bench::MakeEntry(base, "small", *server, small, "site/ours-small") ||
        !PointEntry(appRoot, "small", relay.Port(), connections))
        return 1;
    relay.ResetCounts();
    ours.seconds = orv::bench::TimedUpdate(runner, appRoot, "small");
    Counted(relay, ours);
    // pyftpdlib answers a listing of a missing folder with 501, which rclone takes for a failure.
    for (const char* folder : {"lftp-small", "rclone-small", "lftp-large", "rclone-large"}) {
        fs::create_directories(server->Site() / folder);
        server->Adopt(server->Site() / folder);
    }
    relay.ResetCounts();
    lftp.seconds = Lftp(*server, relay.Port(), small, "site/lftp-small", connections);
    Counted(relay, lftp);
    relay.ResetCounts();
    rclone.seconds = Rclone(*server, relay.Port(), obscured, small, "site/rclone-small", connections);
    Counted(relay, rclone);
    const std::string label = "(a) upload of " + std::to_string(files);
    Print(label.c_str(), "ours", ours, files, ours.seconds);
    Print(label.c_str(), "lftp", lftp, files, ours.seconds);
    Print(label.c_str(), "rclone", rclone, files, ours.seconds);
    complete = complete && ours.seconds > 0 && lftp.seconds > 0 && rclone.seconds > 0 &&
               CountFiles(server->Site() / "ours-small") == static_cast<std::size_t>(files) &&
               CountFiles(server->Site() / "lftp-small") == static_cast<std::size_t>(files) &&
               CountFiles(server->Site() / "rclone-small") == static_cast<std::size_t>(files);

    // (b) the large site, first sent by each side without the delay, then 10 files touched.
    const fs::path large = base / "large";
    const std::int64_t bytes = orv::bench::MakeSite(large, siteFiles, static_cast<std::int64_t>(siteFiles) * 2048);
    const auto each = static_cast<std::size_t>(bytes / siteFiles);
    if (!orv::bench::MakeEntry(base, "large", *server, large, "site/ours-large") ||
        !PointEntry(appRoot, "large", server->Port(), connections))
        return 1;
    if (orv::bench::TimedUpdate(runner, appRoot, "large") < 0 ||
        Lftp(*server, server->Port(), large, "site/lftp-large", connections) < 0 ||
        Rclone(*server, server->Port(), obscured, large, "site/rclone-large", connections) < 0) {
        std::fprintf(stderr, "the first upload of the large site failed\n");
        return 1;
    }
    const int step = siteFiles / 10;
    const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(2);
    for (int i = 3; i < siteFiles; i += step) {
        orv::bench::WriteSiteFile(large, i, each + 1, 1);  // one byte more, for size-only comparisons too
        fs::last_write_time(large / orv::bench::SiteFileName(i), later);
    }
    if (!PointEntry(appRoot, "large", relay.Port(), connections)) return 1;
    relay.ResetCounts();
    ours.seconds = orv::bench::TimedUpdate(runner, appRoot, "large");
    Counted(relay, ours);
    relay.ResetCounts();
    lftp.seconds = Lftp(*server, relay.Port(), large, "site/lftp-large", connections);
    Counted(relay, lftp);
    relay.ResetCounts();
    rclone.seconds = Rclone(*server, relay.Port(), obscured, large, "site/rclone-large", connections);
    Counted(relay, rclone);
    const std::string label2 = "(b) 10 touched of " + std::to_string(siteFiles);
    Print(label2.c_str(), "ours", ours, 10, ours.seconds);
    Print(label2.c_str(), "lftp", lftp, 10, ours.seconds);
    Print(label2.c_str(), "rclone", rclone, 10, ours.seconds);
    const std::string touched = orv::bench::SiteFileName(3);
    for (const char* who : {"ours-large", "lftp-large", "rclone-large"}) {
        if (orv::test::ReadFile(server->Site() / who / touched) != orv::test::ReadFile(large / touched)) {
            std::fprintf(stderr, "%s missed the change\n", who);
            complete = false;
        }
    }
    complete = complete && ours.seconds > 0 && lftp.seconds > 0 && rclone.seconds > 0;
    if (!complete) std::fprintf(stderr, "INCOMPLETE: a side failed or missed files\n");
    return complete ? 0 : 1;
}
