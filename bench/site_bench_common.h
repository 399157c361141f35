#pragma once
// What the site benchmarks share: a generated site, the entry on disk for a loopback server,
// lftp's mirror over one connection as the reference, and small counters.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "connection_entry.h"
#include "headless_runner.h"
#include "parameters_file.h"
#include "test_servers.h"
#include "texts.h"
#include "vasko_doc.h"

namespace orv::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::string SiteFileName(int i) {
    return "part" + std::to_string(i / 50) + "/f" + std::to_string(i) + (i % 10 == 0 ? ".html" : ".gif");
}

// Writes file `i` of a generated site: a page (sent as text) one time in ten, else binary bytes.
inline void WriteSiteFile(const fs::path& folder, int i, std::size_t size, int variant = 0) {
    const bool page = i % 10 == 0;
    std::string bytes(size, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = page ? (k % 72 == 71 ? '\n' : static_cast<char>('a' + (k + i + variant) % 26))
                        : static_cast<char>((k * 131 + static_cast<std::size_t>(i + variant)) >> 2);
    const fs::path path = folder / SiteFileName(i);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `files` files of `totalBytes` together, 50 to a folder; the bytes written.
inline std::int64_t MakeSite(const fs::path& folder, int files, std::int64_t totalBytes) {
    const auto each = static_cast<std::size_t>(totalBytes / files);
    for (int i = 0; i < files; ++i) WriteSiteFile(folder, i, each);
    return static_cast<std::int64_t>(each) * files;
}

inline std::size_t CountFiles(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// lftp's `mirror -R` of `local` into `remote` over one connection (or `parallel`); the exit status,
// or -1. `active`: data connections opened by the server, as ours by default. `port`: where to
// connect instead of the server's own port (a relay).
inline int RunLftp(const test::TestServer& server, const fs::path& local, const std::string& remote,
                   bool active = false, int port = 0, int parallel = 1) {
    const std::string n = std::to_string(parallel);
    std::string script = "set net:connection-limit " + n + "; set ftp:ssl-allow no; set net:max-retries 1; ";
    if (active) script += "set ftp:passive-mode off; ";
    script += "mirror -R --parallel=" + n + " ";
    script += local.string();
    script += ' ';
    script += remote;
    script += "; quit";
    const std::string login = server.User() + "," + server.Password();
    const std::string portText = std::to_string(port > 0 ? port : server.Port());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::execlp("lftp", "lftp", "-u", login.c_str(), "-p", portText.c_str(), "-e", script.c_str(), "127.0.0.1",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An application root below `base` with the template snapshot and the entry `name`, whose
// local folder is `local` and whose remote root is `remote` on `server`.
inline bool MakeEntry(const fs::path& base, const std::string& name, const test::TestServer& server,
                      const fs::path& local, const std::string& remote) {
    const fs::path appRoot = base / "root";
    fs::create_directories(appRoot / "0 0systeme");
    fs::create_directories(appRoot / name);
    fs::copy_file(fs::path(ORV_SOURCE_DIR) / "res/system/plok", appRoot / "0 0systeme/plok",
                  fs::copy_options::overwrite_existing);
    const fs::path far = server.Site().parent_path() / remote;
    fs::create_directories(far);
    server.Adopt(far);
    ConnectionEntry entry;
    entry.name = name;
    entry.serverUrl = "127.0.0.1:" + std::to_string(server.Port());
    entry.login = "me@" + server.User();
    entry.password = server.Password();
    entry.subAccountFolder = remote;
    entry.localFolder = local.string();
    entry.retries = 1;
    entry.timeout = 60;
    return SaveParameters(entry, appRoot.string());
}

// One update command on the whole site of the entry `name`, opened from `appRoot`: its time, or -1
// when it did not end as `want` (the end of the log is printed then).
inline double TimedUpdate(HeadlessRunner& runner, const fs::path& appRoot, const std::string& name,
                          RunOutcome want = RunOutcome::Ran) {
    const Clock::time_point start = Clock::now();
    CVaskoDoc doc(runner, appRoot.string(), name, (appRoot / name / "plok").string());
    if (!doc.OnOpenDocument()) return -1;
    memofik* root = doc.Root();
    const RunOutcome got = doc.UpdateSelection(1, &root);
    if (got != want || (got == RunOutcome::Ran && !doc.LastTransfer().ok)) {
        std::fprintf(stderr, "our update failed (outcome %d)\n", static_cast<int>(got));
        const std::vector<std::string>& log = runner.Log();
        for (std::size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
            std::fprintf(stderr, "%s\n", log[i].c_str());
        return -1;
    }
    return SecondsSince(start);
}

// How many times the runs so far logged in.
inline std::size_t Logins(const HeadlessRunner& runner) {
    const std::vector<std::string>& log = runner.Log();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), LoadText(kTextLogin)));
}

}  // namespace orv::bench
