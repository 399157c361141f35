// The first upload of a whole site with several connections, against lftp's `mirror -R
// --parallel=N` with as many connections, on the same loopback server in the same run (vsftpd
// when it can run here, pyftpdlib otherwise). The same data-connection mode on both sides.
// Target: ours/lftp <= 1.
//
//   build/bench/parallel_bench [FILES [CONNECTIONS [MEGABYTES [SERVER [MODE]]]]]
//   (default 20000 files, 4, 20 MB; SERVER vsftpd or pyftpdlib; MODE passive (default) or active)

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "ftp_far_side.h"
#include "headless_runner.h"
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

int RunLftpParallel(const orv::test::TestServer& server, const fs::path& local, const std::string& remote,
                    int connections, bool passive) {
    const std::string n = std::to_string(connections);
    const std::string script = "set net:connection-limit " + n +
                               "; set ftp:passive-mode " + (passive ? "on" : "off") +
                               "; set ftp:ssl-allow no; set net:max-retries 1; mirror -R --parallel=" + n +
                               " " + local.string() + " " + remote + "; quit";
    const std::string login = server.User() + "," + server.Password();
    const std::string port = std::to_string(server.Port());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::execlp("lftp", "lftp", "-u", login.c_str(), "-p", port.c_str(), "-e", script.c_str(), "127.0.0.1",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int connections = argc > 2 ? std::atoi(argv[2]) : 4;
    const std::int64_t megabytes = argc > 3 ? std::atoll(argv[3]) : 20;
    const std::string only = argc > 4 ? argv[4] : "";
    const bool passive = argc <= 5 || std::string(argv[5]) != "active";
    orv::SetLanguage(orv::Language::English);

    std::string why;
    std::unique_ptr<orv::test::TestServer> server;
    if (only != "pyftpdlib") server = orv::test::TestServer::Start(orv::test::ServerKind::Vsftpd, {}, &why);
    if (!server && only != "vsftpd")
        server = orv::test::TestServer::Start(orv::test::ServerKind::Pyftpdlib, {}, &why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", why.c_str());
        return 1;
    }
    orv::test::TempDir temp;
    const fs::path local = fs::path(temp.Path()) / "master";
    const std::int64_t bytes = orv::bench::MakeSite(local, files, megabytes << 20);
    std::printf("%s, site: %d files, %.1f MB, %d connections, %s\n", server->Name(), files,
                static_cast<double>(bytes) / (1 << 20), connections, passive ? "passive" : "active");
    ::setenv("XDG_CONFIG_HOME", (fs::path(temp.Path()) / "config").c_str(), 1);

    const fs::path appRoot = fs::path(temp.Path()) / "root";
    if (!orv::bench::MakeEntry(temp.Path(), "bench", *server, local, "site/ours")) {
        std::fprintf(stderr, "cannot write the entry\n");
        return 1;
    }
    orv::ConnectionEntry entry;
    entry.name = "bench";
    if (!orv::LoadParameters(entry, appRoot.string())) return 1;
    entry.options.connections = connections;
    if (!orv::SaveParameters(entry, appRoot.string())) return 1;

    orv::HeadlessRunner runner(std::make_shared<orv::StandardFarSides>(orv::DriveMap{}, passive));
    const double ours = orv::bench::TimedUpdate(runner, appRoot, "bench");
    if (ours < 0) return 1;
    Clock::time_point start = Clock::now();
    if (RunLftpParallel(*server, local, "site/lftp", connections, passive) != 0) {
        std::fprintf(stderr, "lftp failed\n");
        return 1;
    }
    const double lftp = SecondsSince(start);
    const std::size_t oursSent = CountFiles(server->Site() / "ours");
    const std::size_t lftpSent = CountFiles(server->Site() / "lftp");
    std::printf("whole upload: ours %.2f s (%zu files), lftp --parallel=%d %.2f s (%zu files), ours/lftp %.2f "
                "(target <= 1)\n",
                ours, oursSent, connections, lftp, lftpSent, ours / lftp);
    return oursSent == static_cast<std::size_t>(files) ? 0 : 1;
}
