// What a run learns of the server (TLS used, a first contact's certificate pinned when nobody can
// be asked, the clock offset) reaches the entry's options file through the document, even after a
// command that saves nothing else; a run that learns nothing leaves the file as it was.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine_site.h"
#include "entry_options.h"
#include "entry_paths.h"
#include "headless_runner.h"
#include "parameters_file.h"
#include "server_entry.h"
#include "test_servers.h"
#include "texts.h"
#include "vasko_doc.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::CertKind;
using test::ServerKind;
using test::ServerOptions;
using test::TestServer;
using test::TlsServe;

// Which write of the file is on disk: an atomic rewrite always brings a new inode.
struct FileWrite {
    ino_t inode = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileWrite&) const = default;
};

class DocumentOptions : public ::testing::Test {
protected:
    void SetUp() override {
        SetLanguage(Language::English);
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        ::setenv("SSL_CERT_FILE", TestServer::CaFile().c_str(), 1);
        m_dir.MakeDir("root/0 0systeme");
        m_dir.MakeDir("root/site1");
        m_dir.MakeDir("here");
        fs::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok", m_dir / "root/0 0systeme/plok");
    }
    void TearDown() override { m_doc.reset(); }

    // An entry "site1" on a fresh server, run as the unattended program runs it.
    bool StartOn(ServerKind kind, const ServerOptions& options) {
        std::string why;
        m_server = TestServer::Start(kind, options, &why);
        if (!m_server) {
            m_skip = why;
            return false;
        }
        ConnectionEntry entry;
        entry.name = "site1";
        entry.localFolder = m_dir / "here";
        entry.timeout = 20;
        enginetest::LogInTo(entry, *m_server);
        EXPECT_TRUE(SaveParameters(entry, m_dir / "root"));
        m_runner = std::make_unique<HeadlessRunner>(
            std::make_shared<StandardFarSides>(DriveMap{}, false, SocketApi::Posix(), true));
        return true;
    }
    CVaskoDoc& Open() {
        m_doc.reset();
        m_doc = std::make_unique<CVaskoDoc>(*m_runner, m_dir / "root", "site1",
                                            SnapshotFilePath(m_dir / "root", "site1"));
        EXPECT_TRUE(m_doc->OnOpenDocument());
        return *m_doc;
    }
    // The information request on the root: a run after which the document saves nothing.
    void ReadFarListing() {
        memofik* root = m_doc->Root();
        ASSERT_EQ(m_doc->RunInfo(1, &root), RunOutcome::Ran);
        ASSERT_TRUE(m_doc->LastTransfer().ok) << Log();
    }
    std::string OptionsFile() const { return OptionsFilePath(EntryFolderPath(m_dir / "root", "site1")); }
    EntryOptions OnDisk() const {
        EntryOptions options;
        std::string error;
        EXPECT_TRUE(LoadEntryOptions(OptionsFile(), options, &error)) << error;
        return options;
    }
    FileWrite Written(const std::string& file) const {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
        return {st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
    }
    FileWrite Written() const { return Written(OptionsFile()); }
    std::string ParametersFile() const { return ParametersFilePath(m_dir / "root", "site1"); }
    std::string Log() const {
        std::string all;
        for (const std::string& line : m_runner->Log()) all += line + '\n';
        return all;
    }

    test::TempDir m_dir;
    std::string m_skip;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<HeadlessRunner> m_runner;
    std::unique_ptr<CVaskoDoc> m_doc;
};

TEST_F(DocumentOptions, AFirstTlsContactIsKeptByARunThatSavesNothingElse) {
    ServerOptions options;
    options.tls = TlsServe::Offered;
    options.cert = CertKind::SelfSigned;
    if (!StartOn(ServerKind::Pyftpdlib, options)) GTEST_SKIP() << m_skip;
    const FileWrite before = Written();
    const FileWrite parameters = Written(ParametersFile());
    Open();
    ReadFarListing();
    EXPECT_EQ(Written(ParametersFile()), parameters);  // the document saved nothing
    EXPECT_NE(Written(), before);
    const EntryOptions stored = OnDisk();
    EXPECT_TRUE(stored.tlsSeen);
    EXPECT_EQ(stored.tlsPin, m_server->CertificateSha256());
    EXPECT_EQ(stored.tls, TlsMode::WhenOffered);

    // Reopened from disk, the pinned certificate is accepted and nothing new is learnt.
    Open();
    EXPECT_EQ(m_doc->Entry().options, stored);
    const FileWrite pinned = Written();
    ReadFarListing();
    EXPECT_EQ(Written(), pinned) << Log();
    EXPECT_EQ(OnDisk(), stored);
}

TEST_F(DocumentOptions, TheClockOffsetLearntByAnUploadIsStoredOnce) {
    ServerOptions options;
    options.timeZone = "Asia/Kolkata";
    if (!StartOn(ServerKind::Vsftpd, options)) GTEST_SKIP() << m_skip;
    m_dir.Write("here/a.html", "<p>a</p>\n");
    Open();
    memofik* root = m_doc->Root();
    ASSERT_EQ(m_doc->UpdateSelection(1, &root), RunOutcome::Ran);
    ASSERT_TRUE(m_doc->LastTransfer().ok) << Log();
    EXPECT_TRUE(OnDisk().clockOffsetKnown) << Log();
    EXPECT_EQ(OnDisk().clockOffsetSeconds, 19800);

    Open();
    EXPECT_EQ(m_doc->Entry().options.clockOffsetSeconds, 19800);
    const FileWrite measured = Written();
    ReadFarListing();
    EXPECT_EQ(Written(), measured) << Log();
}

}  // namespace
}  // namespace orv
