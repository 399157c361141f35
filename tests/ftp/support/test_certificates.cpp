/*
 * The first request for a certificate or the CA file builds the whole set by running the openssl
 * command, and later requests reuse the result. Building goes in order: temporary folder,
 * configuration, CA, then the four server certificates, each with its fingerprint read back. The
 * first failure stops it and leaves a message that every later request reports, with no second
 * attempt. The folder lasts until the process that made it exits.
 */
#include "test_certificates.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace orv::test {

namespace fs = std::filesystem;

namespace {

// Each certificate's extensions; the configuration is ours so that the system's openssl.cnf
// cannot add to them.
constexpr const char* kConfig =
    "[req]\n"
    "distinguished_name = dn\n"
    "prompt = no\n"
    "[dn]\n"
    "CN = unused\n"
    "[ca]\n"
    "basicConstraints = critical,CA:TRUE\n"
    "keyUsage = critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier = hash\n"
    "[server]\n"
    "basicConstraints = critical,CA:FALSE\n"
    "keyUsage = critical,digitalSignature\n"
    "extendedKeyUsage = serverAuth\n"
    "subjectKeyIdentifier = hash\n"
    "authorityKeyIdentifier = keyid\n"
    "subjectAltName = IP:127.0.0.1,DNS:localhost\n"
    "[wronghost]\n"
    "basicConstraints = critical,CA:FALSE\n"
    "keyUsage = critical,digitalSignature\n"
    "extendedKeyUsage = serverAuth\n"
    "subjectKeyIdentifier = hash\n"
    "authorityKeyIdentifier = keyid\n"
    "subjectAltName = DNS:wrong-host.invalid\n";

// Runs the openssl command; its standard output in *out, false unless it exits with 0.
bool Openssl(const std::vector<std::string>& args, const fs::path& errFile, std::string* out) {
    // Built before the fork: the child of a process with threads may only exec.
    std::vector<char*> argv{const_cast<char*>("openssl")};
    // These pointers lead into the caller's strings, which outlive the call; execvp does not
    // modify them.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        // Appending keeps the messages of earlier runs, so an error report may also show output
        // from commands that succeeded.
        const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (errFd >= 0) ::dup2(errFd, 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return false;
    }
    // The pipe is drained before waitpid, even when the caller wants no output, because a child
    // blocked on a full pipe would never exit. End of file can arrive only because the parent has
    // closed its own write end.
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        if (out) out->append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal counts as failure, and so does the 127 the child returns when openssl
    // cannot be started.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Certificates {
    fs::path folder;
    pid_t owner = -1;
    std::string error;
    // Indexed by the value of CertKind, so a new kind needs a larger array as well as its own row
    // in the plans.
    CertificateFiles made[4];

    Certificates() { Make(); }
    ~Certificates() {
        // Only the process that made them removes them, not a child that exits.
        std::error_code ec;
        if (!folder.empty() && ::getpid() == owner) fs::remove_all(folder, ec);
    }

    // An empty error afterwards is the only sign of success, so every early return must set it
    // first.
    void Make() {
        std::string pattern = (fs::temp_directory_path() / "orvcerts-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, hence a modifiable
        // string.
        if (!::mkdtemp(pattern.data())) {
            error = "cannot create a temporary folder for the certificates";
            return;
        }
        folder = pattern;
        owner = ::getpid();
        // Servers that drop their rights read the files before they do; the keys stay private.
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        const fs::path config = folder / "openssl.cnf";
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // out and closed before openssl reads it.
        std::ofstream(config) << kConfig;
        const fs::path errFile = folder / "openssl.err";
        const fs::path caKey = folder / "ca.key";
        const fs::path caCert = folder / "ca.pem";
        // P-256 keys: made in a moment, where RSA keys would slow every test that starts a server.
        const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                                 "-nodes", "-days", "30", "-config", config.string()};
        // Wraps the arguments that differ in the shared ones: {"-subj", s} is run as "openssl req
        // -x509 -subj s -newkey ec ...". The list is taken by value because it is changed here.
        auto request = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"req", "-x509"});
            args.insert(args.end(), newKey.begin(), newKey.end());
            return Openssl(args, errFile, nullptr);
        };
        if (!request({"-subj", "/CN=Orvesta test CA", "-extensions", "ca", "-keyout", caKey.string(),
                      "-out", caCert.string()})) {
            error = "openssl could not make the test CA: " + ReadAll(errFile);
            return;
        }
        // The name becomes the stem of both file names, and extensions must match a section of
        // kConfig.
        struct Plan {
            CertKind kind;
            const char* name;
            const char* subject;
            const char* extensions;
            bool caSigned;
        };
        const Plan plans[] = {
            {CertKind::CaSigned, "server", "/CN=127.0.0.1", "server", true},
            {CertKind::SelfSigned, "self", "/CN=127.0.0.1/O=Self-signed", "server", false},
            {CertKind::WrongHost, "wronghost", "/CN=wrong-host.invalid", "wronghost", true},
            {CertKind::SelfSignedOther, "selfother", "/CN=127.0.0.1/O=Self-signed other", "server", false},
        };
        for (const Plan& p : plans) {
            // The slot follows from the kind, so the order of the rows above does not matter.
            CertificateFiles& f = made[static_cast<int>(p.kind)];
            f.certificate = folder / (std::string(p.name) + ".pem");
            f.key = folder / (std::string(p.name) + ".key");
            std::vector<std::string> args = {"-subj", p.subject, "-extensions", p.extensions,
                                             "-keyout", f.key.string(), "-out", f.certificate.string()};
            // With these options the CA's key signs the certificate; without them req -x509 signs
            // it with its own new key, which makes it self-signed.
            if (p.caSigned) args.insert(args.end(), {"-CA", caCert.string(), "-CAkey", caKey.string()});
            std::string fingerprint;
            if (!request(args) ||
                !Openssl({"x509", "-noout", "-fingerprint", "-sha256", "-in", f.certificate.string()},
                         errFile, &fingerprint)) {
                error = std::string("openssl could not make the certificate '") + p.name +
                        "': " + ReadAll(errFile);
                return;
            }
            // "sha256 Fingerprint=AB:CD:...\n"
            const auto eq = fingerprint.find('=');
            // Keeps hex digits and colons after the equals sign, which also drops the final
            // newline. Without an equals sign the loop starts at the end, leaving an empty result
            // for the length check to reject.
            for (std::size_t i = eq == std::string::npos ? fingerprint.size() : eq + 1; i < fingerprint.size(); ++i)
                if (std::isxdigit(static_cast<unsigned char>(fingerprint[i])) || fingerprint[i] == ':')
                    f.sha256.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(fingerprint[i]))));
            // A SHA-256 has 32 bytes: 64 digits and 31 colons make 95 characters.
            if (f.sha256.size() != 32 * 3 - 1) {
                error = "unexpected fingerprint from openssl: " + fingerprint;
                return;
            }
        }
    }

    static std::string ReadAll(const fs::path& path) {
        // A file that cannot be opened reads as an empty string, so the error message then simply
        // lacks openssl's own words.
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

Certificates& Made() {
    // A local static is initialised once even when several threads ask at the same time; the
    // others wait until the certificates are made.
    static Certificates certificates;
    return certificates;
}

}  // namespace

fs::path TestCaFile(std::string* why) {
    Certificates& c = Made();
    if (!c.error.empty()) {
        // Written only on failure, so a caller's earlier text survives a success.
        if (why) *why = c.error;
        return {};
    }
    return c.folder / "ca.pem";
}

// On failure *files is left untouched; on success it receives a copy of the paths and fingerprint,
// while the files themselves stay shared by all callers.
bool TestCertificate(CertKind kind, CertificateFiles* files, std::string* why) {
    Certificates& c = Made();
    if (!c.error.empty()) {
        if (why) *why = c.error;
        return false;
    }
    *files = c.made[static_cast<int>(kind)];
    return true;
}

}  // namespace orv::test
