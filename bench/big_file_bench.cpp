// One big binary file through the whole engine (an entry's document, one update command)
// against curl in the same run: upload and download, active and passive mode, on pyftpdlib and
// vsftpd (vsftpd needs root). Prints ours / curl as speeds (target >= 0.9).
//
// Every figure is the best of two, curl's and ours alternating, so that a warming server favours
// no one. Our download goes through a temporary file flushed to the disk before it takes
// the file's place; curl writes straight into its file.
//
//   build-bench/bench/big_file_bench [MEGABYTES [SERVER [MODE]]]
//     MEGABYTES: the file's size (default 200); SERVER: pyftpdlib or vsftpd; MODE: active or
//     passive (default: every server and mode)
//   --server-on-disk: the servers' folders on the same disk as ours (default: in /dev/shm)
//
// A real server writes to a disk of its own. On one machine its writes would share our file
// system's journal, and the flushes that keep our files durable would wait for the server's
// copy of the file too; so by default the servers keep their folders in memory.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// curl's upload of `file` to `remote` or download of `remote` to `file`; its time, or -1.
double Curl(const orv::test::TestServer& server, const fs::path& netrc, bool active, bool upload,
            const fs::path& file, const std::string& remote) {
    std::string command = "curl -s -S ";
    if (active) command += "-P - ";
    command += "--netrc-file '" + netrc.string() + "' ";
    command += upload ? "-T '" + file.string() + "' " : "-o '" + file.string() + "' ";
    command += "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/" + remote;
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return SecondsSince(start);
}

struct Timing {
    double command = -1;  // the whole update command
    double copy = -1;     // the copy alone, as the engine measures it
};

// One update command of the entry `name` (in reverse: the server is the master, after a listing
// that is not timed).
Timing Ours(orv::HeadlessRunner& runner, const fs::path& appRoot, const std::string& name, bool reverse) {
    Timing t;
    orv::CVaskoDoc doc(runner, appRoot.string(), name, (appRoot / name / "plok").string());
    if (!doc.OnOpenDocument()) return t;
    orv::memofik* root = doc.Root();
    if (reverse) {
        doc.m_reverse = 1;
        if (doc.RunInfo(1, &root) != orv::RunOutcome::Ran || !doc.LastTransfer().ok) return t;
        doc.Refresh();
    }
    const Clock::time_point start = Clock::now();
    if (doc.UpdateSelection(1, &root) != orv::RunOutcome::Ran || !doc.LastTransfer().ok) {
        const auto& log = runner.Log();
        for (std::size_t i = log.size() > 20 ? log.size() - 20 : 0; i < log.size(); ++i)
            std::fprintf(stderr, "%s\n", log[i].c_str());
        return t;
    }
    t.command = SecondsSince(start);
    t.copy = doc.LastTransfer().totalTime / 1000;
    return t;
}

// What our disk takes for a durable copy of the file: the same bytes written to a new file there,
// then flushed (fsync), as a download must be before it replaces the old copy; its time, or -1.
// A download that hands its blocks to the disk as they arrive can beat it, never by much.
double DurableWrite(const fs::path& from, const fs::path& to) {
    const Clock::time_point start = Clock::now();
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> block(1 << 20);
    while (ok) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::write(out, block.data(), static_cast<std::size_t>(n)) == n;
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    const double seconds = SecondsSince(start);
    fs::remove(to);
    return ok ? seconds : -1;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    if (!fs::exists(a) || !fs::exists(b) || fs::file_size(a) != fs::file_size(b)) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool serverOnDisk = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--server-on-disk")
            serverOnDisk = true;
        else
            args.emplace_back(argv[i]);
    }
    const std::int64_t megabytes = !args.empty() ? std::atoll(args[0].c_str()) : 200;
    const std::string onlyServer = args.size() > 1 ? args[1] : "";
    const std::string onlyMode = args.size() > 2 ? args[2] : "";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    orv::SetLanguage(orv::Language::English);
    orv::test::TempDir temp;
    const fs::path base = temp.Path();
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    const fs::path payload = base / "payload";
    fs::create_directories(payload);
    const fs::path file = payload / "big.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
        for (std::int64_t i = 0; i < megabytes; ++i) {
            block[0] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const double mib = static_cast<double>(fs::file_size(file)) / (1 << 20);
    std::printf("one file of %.0f MiB; speeds in MiB/s; servers' folders %s\n", mib,
                serverOnDisk ? "on our disk" : "in /dev/shm");
    std::printf("%-10s %-8s %-9s %8s %8s %8s %10s %10s %8s\n", "server", "mode", "direction", "command", "copy",
                "curl", "cmd/curl", "copy/curl", "disk");
    bool complete = true;
    int run = 0;
    for (const auto kind : {orv::test::ServerKind::Pyftpdlib, orv::test::ServerKind::Vsftpd}) {
        const bool vsftpd = kind == orv::test::ServerKind::Vsftpd;
        if (!onlyServer.empty() && onlyServer != (vsftpd ? "vsftpd" : "pyftpdlib")) continue;
        std::string why;
        // The servers make their folders under TMPDIR; ours stay where they are.
        const char* tmp = std::getenv("TMPDIR");
        const std::string ourTmp = tmp ? tmp : "";
        if (!serverOnDisk && fs::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
        auto server = orv::test::TestServer::Start(kind, {}, &why);
        if (ourTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", ourTmp.c_str(), 1);
        if (!server) {
            std::printf("%-10s skipped: %s\n", vsftpd ? "vsftpd" : "pyftpdlib",
                        why.c_str());
            continue;
        }
        const fs::path netrc = base / "netrc";
        {
            std::ofstream n(netrc, std::ios::trunc);
            n << "machine 127.0.0.1 login " << server->User() << " password " << server->Password() << "\n";
        }
        fs::permissions(netrc, fs::perms::owner_read | fs::perms::owner_write);
        for (const bool passive : {false, true}) {
            const std::string mode = passive ? "passive" : "active";
            if (!onlyMode.empty() && onlyMode != mode) continue;
            orv::HeadlessRunner runner(std::make_shared<orv::StandardFarSides>(orv::DriveMap{}, passive));
            const fs::path appRoot = base / "root";
            const fs::path curlCopy = base / "curl.bin";
            // Best of two for every side: curl before and after ours, each of ours on entries of
            // its own (the second one would otherwise have nothing to do).
            double curlUp = 1e9, curlDown = 1e9, disk = 1e9;
            Timing up{1e9, 1e9}, down{1e9, 1e9};
            bool ok = true;
            for (int attempt = 0; attempt < 2 && ok; ++attempt) {
                const std::string upName = "up" + std::to_string(run);
                const std::string downName = "down" + std::to_string(run);
                ++run;
                const fs::path here = base / downName;
                fs::create_directories(here);
                const std::string remote = "site/" + upName;
                if (!orv::bench::MakeEntry(base, upName, *server, payload, remote) ||
                    !orv::bench::MakeEntry(base, downName, *server, here, remote)) {
                    std::fprintf(stderr, "cannot write the entries\n");
                    return 1;
                }
                const double cu = Curl(*server, netrc, !passive, true, file, "site/curl.bin");
                const Timing ou = Ours(runner, appRoot, upName, false);
                const double cd = Curl(*server, netrc, !passive, false, curlCopy, remote + "/big.bin");
                const Timing od = Ours(runner, appRoot, downName, true);
                const double dw = DurableWrite(file, base / "durable.bin");
                ok = cu > 0 && cd > 0 && ou.command > 0 && od.command > 0 &&
                     SameBytes(file, server->Site() / upName / "big.bin") &&
                     SameBytes(file, here / "big.bin") && SameBytes(file, curlCopy);
                curlUp = std::min(curlUp, cu);
                curlDown = std::min(curlDown, cd);
                if (dw > 0) disk = std::min(disk, dw);
                up = {std::min(up.command, ou.command), std::min(up.copy, ou.copy)};
                down = {std::min(down.command, od.command), std::min(down.copy, od.copy)};
                fs::remove(server->Site() / "curl.bin");
                fs::remove(curlCopy);
                fs::remove_all(server->Site() / upName);
                fs::remove_all(here);
            }
            if (!ok) {
                std::fprintf(stderr, "%s %s: a transfer failed or its bytes differ\n", server->Name(),
                             mode.c_str());
                complete = false;
                continue;
            }
            for (const bool isUp : {true, false}) {
                const Timing& t = isUp ? up : down;
                const double c = isUp ? curlUp : curlDown;
                std::printf("%-10s %-8s %-9s %8.0f %8.0f %8.0f %10.2f %10.2f", server->Name(), mode.c_str(),
                            isUp ? "upload" : "download", mib / t.command, mib / t.copy, mib / c,
                            c / t.command, c / t.copy);
                if (isUp)
                    std::printf(" %8s\n", "-");
                else
                    std::printf(" %8.0f\n", mib / disk);
            }
        }
    }
    std::printf(
        "command: our whole update command (document, login, copy, snapshot); copy: the copy alone;\n"
        "ratios are speeds, ours / curl's whole command (target >= 0.90);\n"
        "disk: the same bytes written to our disk, then flushed: what a durable download costs\n"
        "when the disk is slower than the link\n");
    return complete ? 0 : 1;
}
