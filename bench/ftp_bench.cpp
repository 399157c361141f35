// Upload speed of our FTP client against curl: one 200 MB binary file sent to a loopback
// pyftpdlib server by each, in the same run. Prints the ratio ours / curl (target >= 0.9).
// The file is sent in 1,024-byte chunks, each counted in an atomic as a progress report would.
//
//   build/bench/ftp_bench [MEGABYTES]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftp_client.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* kUser = "bench";
const char* kPassword = "bench-throwaway-pw";

pid_t StartServer(const fs::path& root, int* port) {
    const fs::path script =
        fs::path(__FILE__).parent_path().parent_path() / "tests/ftp/support/pyftpd_server.py";
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        const std::string r = root.string();
        const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        ::execlp(python, python, script.c_str(), "--root", r.c_str(), "--user", kUser, "--password",
                 kPassword, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    *port = std::atoi(line.c_str());
    return pid;
}

double OurUpload(int port, const fs::path& file, bool passive, std::int64_t* sent) {
    orv::FtpClient ftp;
    ftp.SetTimeouts(orv::FtpTimeouts::FromSeconds(60));
    ftp.SetPassive(passive);
    orv::FtpError err;
    if (!ftp.Connect({"127.0.0.1", port}, &err) || !ftp.Login(kUser, kPassword, &err)) {
        std::fprintf(stderr, "login failed: %s\n", err.text.c_str());
        return -1;
    }
    std::atomic<std::int64_t> progress{0};
    std::ifstream in(file, std::ios::binary);
    std::vector<char> chunk(1024);
    const auto start = Clock::now();
    auto up =
        ftp.OpenUpload(passive ? "ours-passive.bin" : "ours-active.bin", orv::TransferType::Binary, 0, &err);
    if (!up) {
        std::fprintf(stderr, "STOR failed: %s\n", err.text.c_str());
        return -1;
    }
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        if (!up->Write(chunk.data(), static_cast<std::size_t>(in.gcount()), &err)) break;
        progress.fetch_add(in.gcount(), std::memory_order_relaxed);
    }
    if (!up->Finish(&err)) {
        std::fprintf(stderr, "upload failed: %s\n", err.text.c_str());
        return -1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ftp.Quit();
    *sent = progress.load();
    return seconds;
}

double CurlUpload(int port, const fs::path& file, const fs::path& netrc, bool active) {
    const std::string command = std::string("curl -s -S ") + (active ? "-P - " : "") + "--netrc-file '" +
                                netrc.string() + "' -T '" + file.string() +
                                "' ftp://127.0.0.1:" + std::to_string(port) + "/curl.bin";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    char pattern[] = "/tmp/orvftp-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path base = pattern;
    fs::create_directories(base / "root");
    const fs::path file = base / "payload.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
        for (std::int64_t i = 0; i < megabytes; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const fs::path netrc = base / "netrc";
    {
        std::ofstream n(netrc);
        n << "machine 127.0.0.1 login " << kUser << " password " << kPassword << "\n";
    }
    fs::permissions(netrc, fs::perms::owner_read | fs::perms::owner_write);

    int port = 0;
    const pid_t server = StartServer(base / "root", &port);
    int status = 0;
    if (server > 0 && port > 0) {
        const double bytes = static_cast<double>(fs::file_size(file));
        std::int64_t sentActive = 0;
        std::int64_t sentPassive = 0;
        // Each side in both modes, curl first and last, so that a warming server favours no one.
        const double curlPassive1 = CurlUpload(port, file, netrc, false);
        const double curlActive1 = CurlUpload(port, file, netrc, true);
        const double active = OurUpload(port, file, false, &sentActive);
        const double passive = OurUpload(port, file, true, &sentPassive);
        const double curlActive2 = CurlUpload(port, file, netrc, true);
        const double curlPassive2 = CurlUpload(port, file, netrc, false);
        const double curlActive = std::min(curlActive1, curlActive2);
        const double curlPassive = std::min(curlPassive1, curlPassive2);
        const bool ok = curlActive1 > 0 && curlActive2 > 0 && curlPassive1 > 0 && curlPassive2 > 0 &&
                        active > 0 && passive > 0 && sentActive == static_cast<std::int64_t>(bytes) &&
                        sentPassive == static_cast<std::int64_t>(bytes) &&
                        fs::file_size(base / "root" / "ours-active.bin") == fs::file_size(file);
        if (!ok) {
            std::fprintf(stderr, "a transfer failed\n");
            status = 1;
        } else {
            auto mbps = [&](double s) { return bytes / s / (1 << 20); };
            std::printf(
                "upload %lld MB, MiB/s: ours active %.0f, curl -P - %.0f; ours passive %.0f, curl %.0f\n",
                static_cast<long long>(megabytes), mbps(active), mbps(curlActive), mbps(passive),
                mbps(curlPassive));
            std::printf("ratio ours/curl: active %.2f, passive %.2f (target >= 0.90)\n", curlActive / active,
                        curlPassive / passive);
        }
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    } else {
        std::fprintf(stderr, "pyftpdlib did not start\n");
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    return status;
}
