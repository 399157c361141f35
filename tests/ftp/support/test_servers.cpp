/*
 * Runs real FTP servers as child processes for tests, each in a temporary folder of its own that
 * goes away with the TestServer object. TestServer::Start makes the folder, obtains a certificate
 * if TLS is asked for, and then takes one of two paths. The Python script reports the port it
 * listens on through its standard output, while vsftpd and ProFTPD get a generated configuration
 * with a port picked here and are probed until they greet with a token unique to this start. The
 * TestServer under construction owns the process and the folder from early on, so an early return
 * cleans up through its destructor.
 */
#include "test_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <utility>
#include <sstream>
#include <thread>
#include <vector>

namespace orv::test {

namespace fs = std::filesystem;

namespace {

// Ports the kernel hands out for port 0 and outgoing connections; a port chosen outside them is
// never taken by a client socket between our probe and the server's own bind.
std::pair<int, int> EphemeralPorts() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    // These defaults stand when the file cannot be opened, since the extractions below then leave
    // both variables untouched.
    int low = 32768, high = 60999;
    in >> low >> high;
    return {low, high};
}

// Tries the port by binding it on the loopback address and closing the socket at once. Nothing is
// reserved, so a true result describes that moment only and the caller must still cope with a
// server that fails to bind.
bool CanBind(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets the probe succeed on a port whose old connections are still in TIME_WAIT; on Linux a
    // port with a listening socket is refused all the same.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Below the ephemeral ports: a band for listening ports and, above it, one for vsftpd's passive
// data ports, so that one server's data port never takes the port another is about to listen on.
struct PortBands {
    // Both ends of each band are inclusive. The zeros make a default-constructed value unusable.
    int listenLow = 0, listenHigh = 0, pasvLow = 0, pasvHigh = 0;
    // Ports below 1024 are privileged. Testing the lowest port of the lowest band is enough,
    // because the other limits lie above it; the ephemeral range must therefore start at 21024 or
    // higher.
    bool Usable() const { return listenLow >= 1024; }
};

PortBands Bands() {
    const int low = EphemeralPorts().first;
    PortBands b;
    // With ephemeral ports from 32768, listening ports are 12768 to 22767 and passive ports 22768
    // to 32767: two adjacent bands of 10000 ports without overlap. If the ephemeral range started
    // at 10000, listenLow would be -10000 and Usable() false.
    b.listenLow = low - 20000;
    b.listenHigh = low - 10001;
    b.pasvLow = low - 10000;
    b.pasvHigh = low - 1;
    return b;
}

// A port nobody listens on now; other test processes pick from the same band at random, and a
// server that still loses the race fails its bind and is started again on another.
int FreePort() {
    const PortBands b = Bands();
    // There is no room for the bands below the ephemeral range, so the kernel chooses instead:
    // sin_port stays 0 in the bind, and getsockname tells which port was assigned. It has to be
    // read before the socket is closed.
    if (!b.Usable()) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }
    // Static, so the generator is seeded once per process and later calls continue its sequence
    // rather than restart it. Mixing in the process id helps parallel test processes to draw
    // different ports.
    static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pick(b.listenLow, b.listenHigh);
    // Bounded, so that a crowded band cannot keep the loop going forever; after 200 taken ports
    // the function gives 0, which stands for no port found.
    for (int i = 0; i < 200; ++i) {
        const int port = pick(random);
        if (CanBind(port)) return port;
    }
    return 0;
}

// True once something on `port` greets with a line holding `token`: our own server, not one that
// happened to take the port first.
bool Greets(int port, const std::string& token) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // Stays empty when the connection is refused, as happens while a server is still starting, so
    // the search for the token at the end gives false.
    std::string greeting;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        pollfd p{fd, POLLIN, 0};
        char buf[256];
        // The greeting may arrive in several pieces, so reading goes on until a newline has come.
        // The 5000 ms limit applies to each wait, not to the whole greeting.
        while (greeting.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            greeting.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return greeting.find(token) != std::string::npos;
}

// As Greets, for a server that speaks TLS from the first byte: the openssl client does the
// handshake (trusting anything; only the greeting matters here).
bool GreetsOverTls(int port, const std::string& token, const fs::path& errFile) {
    // Two one-way pipes: the client reads its input from `in` and writes the decrypted greeting to
    // `out`. Index 0 is the reading end, index 1 the writing end.
    int in[2], out[2];
    if (::pipe(in) != 0) return false;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    const std::string target = "127.0.0.1:" + std::to_string(port);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard input stays open (a pipe nobody writes) so that the client waits for the server.
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        // A file separate from the server's own error output, so the client's handshake messages
        // do not end up in the skip reason. It is truncated at each probe and holds the latest one
        // only.
        const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errFd >= 0) ::dup2(errFd, 2);
        // Descriptors 0 and 1 are duplicates and survive this; only the original pipe ends go.
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        ::execlp("openssl", "openssl", "s_client", "-quiet", "-connect", target.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string greeting;
    pollfd p{out[0], POLLIN, 0};
    char buf[256];
    // The check of pid skips the loop when the fork failed. The parent has already closed its copy
    // of the writing end, so a client that exits early ends the loop through a read of 0 instead
    // of a full wait.
    while (pid > 0 && greeting.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        greeting.append(buf, static_cast<std::size_t>(n));
    }
    // The client is waiting on an input that stays open, so it is told to stop once the greeting
    // is in or the wait is over, and then reaped so that repeated probes leave no zombies.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(in[1]);
    ::close(out[0]);
    return greeting.find(token) != std::string::npos;
}

// Starts `argv` with its standard output on a pipe (returned in *out) and stderr to `errFile`,
// in the time zone `timeZone` (empty: UTC).
pid_t Spawn(const std::vector<std::string>& argv, int* out, const fs::path& errFile,
            const std::string& timeZone) {
    // Built before the fork: the child of a process with threads may only exec.
    std::vector<std::string> env = {"TZ=" + (timeZone.empty() ? std::string("UTC0") : timeZone)};
    // An inherited TZ is dropped, leaving the one set above as the single entry; with two, which
    // one the server sees would depend on how it searches its environment.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TZ=", 3) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers refer into the strings of `env`, so they are collected only once it is
    // complete: a later emplace_back could move the strings and leave them dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFds[2];
    // On this failure *out is left as it was. A failed fork also gives -1, but then *out is set.
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errFd >= 0) ::dup2(errFd, 2);
        ::close(pipeFds[0]);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    *out = pipeFds[0];
    // The caller takes over both results: it has to close *out and wait for the process. A program
    // that could not be executed still gives a valid pid here and shows up later as a child that
    // exited with 127.
    return pid;
}

// ProFTPD comes unpacked from its Debian package into this folder (installed, it would remove
// vsftpd: both packages are "the" FTP server); a system one serves if it has no such folder.
fs::path ProftpdRoot() {
    // The order matters: the unpacked copy wins over a system one. The path returned is the prefix
    // under which both the program and its modules are looked up.
    for (const char* root : {"/opt/orvesta-test/proftpd", "/"})
        if (::access((fs::path(root) / "usr/sbin/proftpd").c_str(), X_OK) == 0) return root;
    // An empty path means that neither place has an executable proftpd; Start turns that into a
    // skip.
    return {};
}

// One user with the site's password (SHA-512 crypt of "Pf-41ab-secret"), writing as `ftpUser`,
// chrooted to the root folder. ProFTPD refuses these files when others may read them.
void WriteProftpdUsers(const fs::path& base, const passwd& ftpUser) {
    const fs::path users = base / "proftpd.passwd";
    const fs::path groups = base / "proftpd.group";
    std::ofstream(users) << "tester:$6$orvtest1$ZL2fYYKnw/eOqs8.Nvj.ismwDXYo740qjU54kGYS/NmTcK3XfHEnBjk04VQt4rbEOX6uzkW2rlcuzKH87wrFC.:"
                         << ftpUser.pw_uid << ":" << ftpUser.pw_gid << "::" << (base / "root").string()
                         << ":/bin/false\n";
    std::ofstream(groups) << "testers:x:" << ftpUser.pw_gid << ":\n";
    // Each stream above is a temporary that is closed at the end of its statement, so the content
    // is complete before the mode is set to 0600.
    fs::permissions(users, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(groups, fs::perms::owner_read | fs::perms::owner_write);
}

// Writes the whole configuration for one port. The token goes into ServerIdent because that text
// appears in the greeting, where Greets looks for it. "DefaultRoot ~" chroots to the home folder
// named in the user file, so WriteProftpdUsers must have put the root folder there.
void WriteProftpdConfig(std::ostream& c, const fs::path& root, const fs::path& base, int port,
                        const ServerOptions& options, const CertificateFiles& cert, const std::string& token,
                        const PortBands& bands, const passwd& ftpUser) {
    const std::string b = base.string();
    const group* g = ::getgrgid(ftpUser.pw_gid);
    // Used when the group id of the ftp user has no name in the group database.
    const std::string ftpGroup = g ? g->gr_name : "nogroup";
    c << "ServerType standalone\nDefaultServer on\nServerIdent on \"" << token << "\"\n"
      << "DefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\nPort " << port << "\n"
      << "User " << ftpUser.pw_name << "\nGroup " << ftpGroup << "\n"
      << "PidFile " << b << "/proftpd.pid\nScoreboardFile " << b << "/proftpd.scoreboard\n"
      << "SystemLog " << b << "/proftpd.log\nTransferLog none\nWtmpLog off\nDelayTable none\n"
      << "UseReverseDNS off\nAuthOrder mod_auth_file.c\nAuthUserFile " << b << "/proftpd.passwd\n"
      << "AuthGroupFile " << b << "/proftpd.group\nRequireValidShell off\nDefaultRoot ~\n"
      // Resumed uploads are refused unless allowed (AllowStoreRestart); hosting allows them.
      << "AllowOverwrite on\nAllowStoreRestart " << (options.storeRestart ? "on" : "off")
      << "\nUmask 022\nMaxInstances 200\nTimesGMT " << (options.timeZone.empty() ? "on" : "off") << "\n";
    // TransferRate counts KiB per second.
    if (options.maxRate > 0) c << "TransferRate RETR,STOR " << options.maxRate / 1024.0 << "\n";
    if (options.maxConnectionsPerUser > 0) c << "MaxClientsPerUser " << options.maxConnectionsPerUser << "\n";
    // Without usable bands no range is written and the server chooses its passive ports itself.
    if (bands.Usable()) c << "PassivePorts " << bands.pasvLow << " " << bands.pasvHigh << "\n";
    // Only TLS settings may follow this line; `cert` is not filled in when TLS is off.
    if (options.tls == TlsServe::Off) return;
    // Data connections must resume the control connection's session (mod_tls's default, kept).
    c << "ModulePath " << (root / "usr/lib/proftpd").string() << "\nLoadModule mod_tls.c\n"
      << "TLSEngine on\nTLSLog " << b << "/proftpd-tls.log\nTLSProtocol TLSv1.2 TLSv1.3\nTLSVerifyClient off\n"
      << "TLSECCertificateFile " << cert.certificate.string() << "\n"
      << "TLSECCertificateKeyFile " << cert.key.string() << "\n"
      << "TLSRequired " << (options.tls == TlsServe::Offered ? "off" : "on") << "\n";
    // An addition to "TLSRequired on" above, which implicit mode shares with required mode.
    if (options.tls == TlsServe::Implicit) c << "TLSOptions UseImplicitSSL\n";
}

// Finds an interpreter by running it: a candidate counts if importing the needed modules exits
// with 0. OpenSSL is asked for only with TLS, so plain tests can run without it. An empty result
// means none was found.
std::string PythonWithPyftpdlib(bool tls) {
    // Debian's package is for the system interpreter, which may not be the first on PATH.
    const std::string modules = tls ? "pyftpdlib, OpenSSL" : "pyftpdlib";
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import " + modules + "' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return candidate;
    }
    return {};
}

}  // namespace

// A file that cannot be opened gives an empty string, so a skip reason can be built even when the
// process left no error file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps line ends as given, which byte-for-byte comparisons rely on; an existing file
// is replaced.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<TestServer> TestServer::Start(ServerKind kind, const ServerOptions& options,
                                              std::string* skipReason) {
    // Plain new, because the constructor is private and std::make_unique could not reach it. From
    // here on any return of nullptr runs the destructor, which stops a started process and removes
    // the folder.
    std::unique_ptr<TestServer> server(new TestServer);
    server->m_kind = kind;
    // mkdtemp overwrites the six X characters in place, so the string must be writable; afterwards
    // it holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "orvftpd-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        *skipReason = "cannot create a temporary folder";
        return nullptr;
    }
    server->m_base = pattern;
    fs::create_directories(server->m_base / "root" / "site");
    // mkdtemp creates the folder with mode 0700. Others need to read and enter it because vsftpd
    // and ProFTPD work in it as the ftp user, not as its owner.
    fs::permissions(server->m_base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const fs::path errFile = server->m_base / "server.err";
    int out = -1;
    CertificateFiles cert;
    if (options.tls != TlsServe::Off) {
        if (!TestCertificate(options.cert, &cert, skipReason)) return nullptr;
        server->m_tls = options.tls;
        server->m_certificateSha256 = cert.sha256;
    }

    // This server needs no port picked here and no retry: the script is given none and prints the
    // one it got as its first line of output.
    if (kind == ServerKind::Pyftpdlib) {
        const std::string python = PythonWithPyftpdlib(options.tls != TlsServe::Off);
        if (python.empty()) {
            *skipReason = options.tls != TlsServe::Off
                              ? "no Python with pyftpdlib and OpenSSL (install python3-pyftpdlib python3-openssl)"
                              : "no Python with pyftpdlib (install python3-pyftpdlib)";
            return nullptr;
        }
        server->m_user = "tester";
        server->m_password = "Pw-7f3e-secret";
        std::vector<std::string> argv = {
            python,       std::string(ORV_SOURCE_DIR) + "/tests/ftp/support/pyftpd_server.py",
            "--root",     (server->m_base / "root").string(),
            "--user",     server->m_user,
            "--password", server->m_password};
        if (options.refuseActive) argv.push_back("--refuse-active");
        if (options.refuseRenameOver) argv.push_back("--refuse-rename-over");
        if (options.activeConnectorDefect) argv.push_back("--stale-active-connector");
        if (options.storeDelayMs > 0) {
            argv.push_back("--store-delay");
            argv.push_back(std::to_string(options.storeDelayMs));
        }
        if (!options.timeZone.empty()) argv.push_back("--local-times");
        if (!options.systemReply.empty()) {
            argv.push_back("--syst");
            argv.push_back(options.systemReply);
        }
        if (options.maxConnectionsPerUser > 0) {
            argv.push_back("--max-per-user");
            argv.push_back(std::to_string(options.maxConnectionsPerUser));
        }
        if (options.maxRate > 0) {
            argv.push_back("--max-rate");
            argv.push_back(std::to_string(options.maxRate));
        }
        if (options.ipv6) {
            argv.push_back("--host");
            argv.push_back("::1");
        }
        if (options.tls != TlsServe::Off) {
            // Off is excluded by the surrounding condition, so what is left after the two tests is
            // Implicit.
            const char* mode = options.tls == TlsServe::Offered    ? "offered"
                               : options.tls == TlsServe::Required ? "required"
                                                                   : "implicit";
            argv.insert(argv.end(), {"--tls", mode, "--certfile", cert.certificate.string(), "--keyfile",
                                     cert.key.string()});
        }
        server->m_pid = Spawn(argv, &out, errFile, options.timeZone);
        std::string line;
        // One byte is read at a time to stop exactly at the newline. The wait is up to 60 seconds
        // for each byte, and a script that exits early closes the pipe and ends the loop at once.
        pollfd p{out, POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 60000) > 0 && ::read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out);
        // atoi gives 0 for an empty or non-numeric line, so the check below also covers a script
        // that died before it printed a port; its error output then becomes the reason.
        server->m_port = std::atoi(line.c_str());
        if (server->m_port <= 0) {
            *skipReason = "pyftpdlib did not start: " + ReadFile(errFile);
            return nullptr;
        }
        return server;
    }

    const char* name = kind == ServerKind::Vsftpd ? "vsftpd" : "ProFTPD";
    if (::geteuid() != 0) {
        *skipReason = std::string(name) + " needs root here (it chroots its user); skipped when not root";
        return nullptr;
    }
    // The result points to storage owned by the C library that a later getpwnam call may
    // overwrite. It is used until the last configuration has been written, so no other user should
    // be looked up in between.
    const passwd* ftpUser = ::getpwnam("ftp");
    if (!ftpUser) {
        *skipReason = std::string("no 'ftp' system user for ") + name + " to write as";
        return nullptr;
    }
    // The chroot must not be writable by the ftp user (vsftpd refuses it); its "site" folder must be.
    if (::chown((server->m_base / "root" / "site").c_str(), ftpUser->pw_uid, ftpUser->pw_gid) != 0) {
        *skipReason = "cannot hand the site folder to the ftp user";
        return nullptr;
    }
    // The folder name is unique, and so is the token: a folder orvftpd-Ab12Cd gives
    // "orvesta-test-orvftpd-Ab12Cd". A server of another test process on the same port therefore
    // fails the greeting check.
    const std::string token = "orvesta-test-" + server->m_base.filename().string();
    const PortBands bands = Bands();
    // Writes the configuration for a port; gives the command line.
    std::function<std::vector<std::string>(int)> command;
    if (kind == ServerKind::Vsftpd) {
        if (::access("/usr/sbin/vsftpd", X_OK) != 0) {
            *skipReason = "vsftpd is not installed (scripts/setup.sh installs it)";
            return nullptr;
        }
        server->m_user = "anonymous";
        server->m_password = "Anon-9c1d-secret";
        // Captures the locals of Start by reference, so it may only be called while Start is
        // running. The file is rewritten on each call because the port changes between attempts.
        command = [&, base = server->m_base](int port) {
            const fs::path config = base / "vsftpd.conf";
            // Closed when the lambda returns, so the configuration is completely written before
            // Spawn starts the server that reads it.
            std::ofstream c(config, std::ios::trunc);
            c << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port
              << "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
              << "anon_root=" << (base / "root").string()
              << "\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
              << "anon_umask=022\nno_anon_password=NO\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
              << "pasv_enable=YES\nport_enable=YES\nuse_localtime=" << (options.timeZone.empty() ? "NO" : "YES")
              << "\nxferlog_enable=NO\n"
              << "connect_from_port_20=NO\nmax_per_ip=0\nmax_clients=0\n"
              << "ftpd_banner=" << token << "\n";
            if (options.maxRate > 0) c << "anon_max_rate=" << options.maxRate << "\n";
            if (bands.Usable())
                c << "pasv_min_port=" << bands.pasvLow << "\npasv_max_port=" << bands.pasvHigh << "\n";
            if (options.tls != TlsServe::Off) {
                // require_ssl_reuse keeps its default (YES): data connections must resume the
                // control connection's session. Its built-in cipher list is one OpenSSL 3 refuses.
                const bool forced = options.tls != TlsServe::Offered;
                // Required and Implicit both force TLS for login and data and differ only in
                // implicit_ssl; Offered leaves both force settings at NO, so a plain login still
                // works.
                c << "ssl_enable=YES\nallow_anon_ssl=YES\nssl_ciphers=HIGH\n"
                  << "rsa_cert_file=" << cert.certificate.string() << "\n"
                  << "rsa_private_key_file=" << cert.key.string() << "\n"
                  << "force_anon_logins_ssl=" << (forced ? "YES" : "NO") << "\n"
                  << "force_anon_data_ssl=" << (forced ? "YES" : "NO") << "\n"
                  << "implicit_ssl=" << (options.tls == TlsServe::Implicit ? "YES" : "NO") << "\n";
            }
            return std::vector<std::string>{"/usr/sbin/vsftpd", config.string()};
        };
    } else {
        const fs::path root = ProftpdRoot();
        if (root.empty()) {
            *skipReason = "ProFTPD is not unpacked (scripts/setup.sh does it)";
            return nullptr;
        }
        // Checked up front so that a missing module gives a clear reason at once instead of a
        // series of failed starts.
        if (options.tls != TlsServe::Off && !fs::exists(root / "usr/lib/proftpd/mod_tls.so")) {
            *skipReason = "ProFTPD has no mod_tls (scripts/setup.sh unpacks it)";
            return nullptr;
        }
        server->m_user = "tester";
        server->m_password = "Pf-41ab-secret";
        // Written once, outside the lambda, since the user and group files do not depend on the
        // port.
        WriteProftpdUsers(server->m_base, *ftpUser);
        command = [&, root, base = server->m_base](int port) {
            const fs::path config = base / "proftpd.conf";
            std::ofstream c(config, std::ios::trunc);
            WriteProftpdConfig(c, root, base, port, options, cert, token, bands, *ftpUser);
            return std::vector<std::string>{(root / "usr/sbin/proftpd").string(), "--nodaemon", "--quiet",
                                            "--config", config.string()};
        };
    }
    // One limit shared by all attempts, not 60 seconds for each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int attempt = 0; attempt < 20 && std::chrono::steady_clock::now() < deadline; ++attempt) {
        server->m_port = FreePort();
        // The argument is evaluated first, so the configuration for this port exists before the
        // process starts.
        server->m_pid = Spawn(command(server->m_port), &out, errFile, options.timeZone);
        ::close(out);
        while (std::chrono::steady_clock::now() < deadline) {
            if (options.tls == TlsServe::Implicit ? GreetsOverTls(server->m_port, token, server->m_base / "probe.err")
                                                  : Greets(server->m_port, token))
                return server;
            int status = 0;
            // WNOHANG makes this a check without waiting: it returns the pid only if the server
            // has exited, for instance because its port was taken in the meantime. The outer loop
            // then tries another port.
            if (::waitpid(server->m_pid, &status, WNOHANG) == server->m_pid) {
                // The process has been reaped and its pid may be reused, so the destructor must
                // not signal it.
                server->m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (server->m_pid > 0) break;  // running but never greeted within the deadline
    }
    *skipReason = std::string(name) + " did not start: " + ReadFile(errFile);
    return nullptr;
}

std::string TestServer::CaFile() { return TestCaFile().string(); }

// The order matters: the server is stopped and waited for before its folder is removed, so it
// cannot create files there during the removal. The error_code overload keeps a failed removal
// from throwing out of the destructor.
TestServer::~TestServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    std::error_code ec;
    if (!m_base.empty()) fs::remove_all(m_base, ec);
}

void TestServer::Adopt(const fs::path& path) const {
    // That server is started under the test's own user, so files written by the test already have
    // a fitting owner.
    if (m_kind == ServerKind::Pyftpdlib) return;
    const passwd* ftpUser = ::getpwnam("ftp");
    if (!ftpUser) return;
    [[maybe_unused]] int rc = ::chown(path.c_str(), ftpUser->pw_uid, ftpUser->pw_gid);
    // is_directory follows links, hence the second test: a link to a folder is not walked. Inside
    // the tree lchown changes a link itself rather than the file it points to.
    if (fs::is_directory(path) && !fs::is_symlink(path)) {
        for (const auto& e : fs::recursive_directory_iterator(path))
            rc = ::lchown(e.path().c_str(), ftpUser->pw_uid, ftpUser->pw_gid);
    }
}

}  // namespace orv::test
