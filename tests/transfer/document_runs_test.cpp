// The document's own run commands, end to end: an entry on disk, CVaskoDoc, the unattended
// runner with the program's far sides, against real FTP servers and in local emulation. Every
// case is checked on the far folder itself, and on the document reopened from what it saved.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine_site.h"
#include "ftp_client.h"
#include "parameters_file.h"
#include "scripted_far_side.h"
#include "tcp_relay.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_run.h"
#include "transfer_worker.h"
#include "vasko_doc.h"
#include "server_entry.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::Exists;
using enginetest::Sandbox;
using enginetest::Slurp;
using test::ServerKind;
using test::TestServer;

constexpr std::int64_t kOld = 1600000000;
constexpr std::int64_t kNew = 1700000000;

enum class Backend { Local, Pyftpdlib, Vsftpd, Proftpd };

std::string BackendName(const ::testing::TestParamInfo<Backend>& p) {
    switch (p.param) {
        case Backend::Local:
            return "local";
        case Backend::Pyftpdlib:
            return "pyftpdlib";
        case Backend::Vsftpd:
            return "vsftpd";
        case Backend::Proftpd:
            return "proftpd";
    }
    return "?";
}

void SetTime(const fs::path& path, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Paths of the nodes below `dir` that are not in step (anything but "ok" or "excluded").
void CollectOutOfStep(memodir& dir, std::vector<std::string>& out) {
    for (int i = 0; i < dir.ChildCount(); ++i) {
        memofik* child = dir.Child(i);
        if (!child) continue;
        switch (child->State()) {
            case ST_FOLDER_OK:
            case ST_FOLDER_EXCLUDED:
            case ST_IMPORT_FOLDER_OK:
            case ST_FILE_OK:
            case ST_FILE_EXCLUDED:
            case ST_IMPORT_OK:
                break;
            default:
                out.push_back(child->m_path + " state " + std::to_string(child->State()));
        }
        if (child->IsFolder()) CollectOutOfStep(*static_cast<memodir*>(child), out);
    }
}

// An application root with the template snapshot and one entry "site1" whose local folder is
// `here`; the far side is a real server's "site" folder, or the folder drive Z names.
class DocumentRuns : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        SetLanguage(Language::English);
        // The sealing key of the stored password lives in the sandbox, not in the user's home.
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        m_dir.MakeDir("root/0 0systeme");
        m_dir.MakeDir("root/site1");
        m_dir.MakeDir("here");
        fs::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok", m_dir / "root/0 0systeme/plok");
        m_entry.name = "site1";
        m_entry.localFolder = m_dir / "here";
        m_entry.retries = 3;
        m_entry.timeout = 20;
        if (GetParam() == Backend::Local) {
            m_dir.MakeDir("far");
            m_far = m_dir / "far";
            m_entry.serverUrl = "Z";
        } else {
            std::string why;
            const ServerKind kind = GetParam() == Backend::Pyftpdlib ? ServerKind::Pyftpdlib
                                    : GetParam() == Backend::Vsftpd  ? ServerKind::Vsftpd
                                                                     : ServerKind::Proftpd;
            m_server = TestServer::Start(kind, m_serverOptions, &why);
            if (!m_server) GTEST_SKIP() << why;
            m_far = m_server->Site();
            enginetest::LogInTo(m_entry, *m_server);
        }
        m_runner = std::make_unique<HeadlessRunner>(
            std::make_shared<StandardFarSides>(DriveMap{{'Z', m_dir / "far"}}));
        SaveEntry();
    }
    void TearDown() override { m_doc.reset(); }

    void SaveEntry() { ASSERT_TRUE(SaveParameters(m_entry, m_dir / "root")); }
    bool Ftp() const { return GetParam() != Backend::Local; }

    // Opens the entry as the connection manager does; closes the one open before.
    CVaskoDoc& Open() {
        m_doc.reset();
        m_doc = std::make_unique<CVaskoDoc>(*m_runner, m_dir / "root", "site1", m_dir / "root/site1/plok");
        EXPECT_TRUE(m_doc->OnOpenDocument());
        return *m_doc;
    }
    memofik* Node(const std::string& path) { return m_doc->Root()->FindByPath(path); }
    memodir* Root() { return m_doc->Root(); }
    // Runs the whole site as "update the whole web" does.
    bool UpdateAll() {
        memofik* root = m_doc->Root();
        return m_doc->UpdateSelection(1, &root) == RunOutcome::Ran && m_doc->LastTransfer().ok;
    }
    // The information request on the root; the view refreshes after it.
    bool ReadFarListing() {
        memofik* root = m_doc->Root();
        const bool ok = m_doc->RunInfo(1, &root) == RunOutcome::Ran && m_doc->LastTransfer().ok;
        m_doc->Refresh();
        return ok;
    }

    std::string Here(const std::string& rel) const { return m_dir / ("here/" + rel); }
    fs::path Far(const std::string& rel) const { return m_far / rel; }
    void WriteHere(const std::string& rel, const std::string& bytes, std::int64_t time = kOld) {
        m_dir.Write("here/" + rel, bytes);
        SetTime(Here(rel), time);
    }
    // A file on the server, owned as the server writes, with its folders.
    void PutFar(const std::string& rel, const std::string& bytes, std::int64_t time = kOld) {
        fs::create_directories(Far(rel).parent_path());
        test::WriteFile(Far(rel), bytes);
        if (m_server) {
            for (fs::path p = Far(rel); p != m_far; p = p.parent_path()) m_server->Adopt(p);
        }
        SetTime(Far(rel), time);
    }
    void LinkFar(const std::string& rel, const std::string& target) {
        fs::create_symlink(target, Far(rel));
        if (m_server) m_server->Adopt(Far(rel));
    }

    // The arguments of the log lines of `textId` since line `from`; local paths are shown
    // relative to the local folder.
    std::vector<std::string> Logged(int textId, std::size_t from = 0) const {
        const std::string text = LoadText(textId);
        const std::size_t at = text.find("%s");
        const std::string head = text.substr(0, at),
                          tail = at == std::string::npos ? "" : text.substr(at + 2);
        std::vector<std::string> out;
        const std::vector<std::string>& log = m_runner->Log();
        for (std::size_t i = from; i < log.size(); ++i) {
            const std::string& line = log[i];
            if (line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
                std::string arg = line.substr(head.size(), line.size() - head.size() - tail.size());
                if (arg.rfind(Here(""), 0) == 0) arg.erase(0, Here("").size());
                out.push_back(arg);
            }
        }
        return out;
    }
    std::string Log() const {
        std::string all;
        for (const std::string& line : m_runner->Log()) all += line + '\n';
        return all;
    }
    std::vector<std::string> OutOfStep() {
        std::vector<std::string> out;
        CollectOutOfStep(*Root(), out);
        return out;
    }

    Sandbox m_dir;
    ConnectionEntry m_entry;
    test::ServerOptions m_serverOptions;
    std::unique_ptr<TestServer> m_server;
    fs::path m_far;
    std::unique_ptr<HeadlessRunner> m_runner;
    std::unique_ptr<CVaskoDoc> m_doc;
};

TEST_P(DocumentRuns, UploadsTheSiteThenOnlyTheChangeThenErasesARemovedFolder) {
    const std::string gif = std::string("GIF89a\r\n\0\x1a", 10) + std::string(3000, '\x80');
    WriteHere("index.html", "<p>one</p>\n");
    WriteHere("img/logo.gif", gif);
    WriteHere("img/deep/notes.txt", "a\nb\n");
    Open();
    ASSERT_EQ(Node("img/deep")->State(), ST_CREATE_FOLDER_FAR);
    ASSERT_TRUE(UpdateAll()) << Log();
    EXPECT_EQ(Slurp(Far("img/logo.gif")), gif);
    EXPECT_NE(Slurp(Far("index.html")).find("<p>one</p>"), std::string::npos);
    EXPECT_EQ(Logged(kTextSending).size(), 3u) << Log();
    // Each folder is created before anything is sent into it.
    const std::vector<std::string>& log = m_runner->Log();
    auto lineOf = [&](int textId, const std::string& arg) {
        for (const std::string& shown : {arg, Here(arg)}) {
            const std::string want = FormatText(LoadText(textId), shown.c_str());
            for (std::size_t i = 0; i < log.size(); ++i)
                if (log[i] == want) return static_cast<long>(i);
        }
        return -1L;
    };
    EXPECT_LT(lineOf(kTextCreatingFolder, "img/deep"), lineOf(kTextSending, "img/deep/notes.txt")) << Log();

    // What was saved reopens in step, without asking the server.
    Open();
    EXPECT_EQ(OutOfStep(), std::vector<std::string>{});

    WriteHere("index.html", "<p>two</p>\n", kNew);
    Open();
    ASSERT_EQ(Node("index.html")->State(), ST_EXPORT);
    const std::size_t from = m_runner->Log().size();
    ASSERT_TRUE(UpdateAll()) << Log();
    EXPECT_EQ(Logged(kTextSending, from), std::vector<std::string>{"index.html"});
    EXPECT_NE(Slurp(Far("index.html")).find("two"), std::string::npos);
    EXPECT_EQ(m_doc->LastTransfer().totalBytes, 11);

    // The local folder goes: its far copy is erased, contents before the folder.
    fs::remove_all(Here("img/deep"));
    Open();
    ASSERT_EQ(Node("img/deep")->State(), ST_ERASE_FOLDER_FAR);
    ASSERT_TRUE(UpdateAll()) << Log();
    EXPECT_FALSE(fs::exists(Far("img/deep")));
    EXPECT_TRUE(fs::exists(Far("img/logo.gif")));
    EXPECT_EQ(Node("img/deep"), nullptr);
    EXPECT_LT(lineOf(kTextRemoving, "img/deep/notes.txt"), lineOf(kTextRemovingFolder, "img/deep")) << Log();
    Open();
    EXPECT_EQ(OutOfStep(), std::vector<std::string>{});
    if (m_server) {
        EXPECT_EQ(Log().find(m_server->Password()), std::string::npos);
    }
}

TEST_P(DocumentRuns, ReadsTheServerIntoAnEmptySnapshotAndFetchesItInReverse) {
    PutFar("docs/guide.txt", "line 1\r\nline 2\r\n", kOld);
    PutFar("docs/photo.jpg", std::string(70000, '\x7f'), kOld);  // many chunks
    PutFar("index.htm", "12345", kNew);
    fs::create_directories(Far("empty"));
    if (m_server) m_server->Adopt(Far("empty"));
    Open();
    ASSERT_TRUE(ReadFarListing()) << Log();
    memofik* index = Node("index.htm");
    ASSERT_NE(index, nullptr) << Log();
    EXPECT_EQ(index->m_flags & (NF_FAR | NF_HERE | NF_ASCII), NF_FAR | NF_ASCII);
    EXPECT_EQ(index->m_sizeFar, 5);
    EXPECT_LT(std::abs(index->m_dateFar - kNew), 86400);  // an old file's listing line gives its day only
    ASSERT_NE(Node("empty"), nullptr);
    EXPECT_TRUE(Node("empty")->IsFolder());
    EXPECT_EQ(Node("docs/photo.jpg")->State(), ST_ERASE_FAR);

    m_doc->m_reverse = 1;
    m_doc->Refresh();
    EXPECT_EQ(Node("docs/photo.jpg")->State(), ST_IMPORT);
    ASSERT_TRUE(UpdateAll()) << Log();
    // Local emulation reads text as text; the test servers are Unix systems: bytes as they are.
    EXPECT_EQ(Slurp(Here("docs/guide.txt")), Ftp() ? "line 1\r\nline 2\r\n" : "line 1\nline 2\n");
    EXPECT_EQ(Slurp(Here("docs/photo.jpg")), std::string(70000, '\x7f'));
    EXPECT_EQ(Slurp(Here("index.htm")), "12345");
    EXPECT_TRUE(fs::is_directory(Here("empty")));
    Open();  // the next session compares in the normal direction: all in step
    EXPECT_EQ(OutOfStep(), std::vector<std::string>{});
}

// Each import folder holds one file that the server has in full and the local copy in part.
struct ImportCase {
    const char* folder;
    UpdateMode mode;
    const char* here;
    const char* expectHere;
};

TEST_P(DocumentRuns, ImportFoldersInTheirThreeModes) {
    const ImportCase cases[] = {
        {"replace", UM_REPLACE, "old local text", "0123456789ABCDEF"},
        {"complete", UM_COMPLETE, "01234xxxxx", "01234xxxxxABCDEF"},  // resumed at the local size
        {"append", UM_APPEND, "LOG:", "LOG:0123456789ABCDEF"},
    };
    for (const ImportCase& c : cases) {
        PutFar(std::string(c.folder) + "/data.bin", "0123456789ABCDEF", kNew);
        WriteHere(std::string(c.folder) + "/data.bin", c.here, kOld);
    }
    Open();
    for (const ImportCase& c : cases) Node(c.folder)->SetImport(true);
    m_doc->Refresh();
    ASSERT_EQ(m_doc->ImportAll(), RunOutcome::Ran);
    ASSERT_TRUE(m_doc->LastTransfer().ok) << Log();
    ASSERT_NE(Node("complete/data.bin"), nullptr);
    EXPECT_EQ(Node("complete/data.bin")->m_sizeFar, 16);
    for (const ImportCase& c : cases) Node(c.folder)->SetUpdateMode(c.mode);
    m_doc->Refresh();
    for (const ImportCase& c : cases)
        ASSERT_EQ(Node(std::string(c.folder) + "/data.bin")->State(), ST_IMPORT) << c.folder;
    ASSERT_TRUE(UpdateAll()) << Log();
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string rel = std::string(c.folder) + "/data.bin";
        EXPECT_EQ(Slurp(Here(rel)), c.expectHere);
        EXPECT_EQ(Slurp(Far(rel)), "0123456789ABCDEF");
        memofik* node = Node(rel);
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->m_flags & NF_INCIDENT);
        EXPECT_EQ(node->m_sizeHere, std::string(c.expectHere).size());
    }
}

TEST_P(DocumentRuns, ErasingTheWebContentsKeepsAnExcludedFileAndItsFolder) {
    PutFar("a.html", "a");
    PutFar("sub/c.gif", "c");
    PutFar("private/keep.txt", "k");
    PutFar("private/other.txt", "o");
    Open();
    ASSERT_TRUE(ReadFarListing()) << Log();
    ASSERT_NE(Node("private/keep.txt"), nullptr) << Log();
    Node("private/keep.txt")->SetIgnore(true);
    m_doc->Refresh();
    m_doc->m_currentFolder = static_cast<memodir*>(Node("sub"));  // the listing shows a folder about to go
    ASSERT_EQ(m_doc->EraseFarContents(), RunOutcome::Ran);
    ASSERT_TRUE(m_doc->LastTransfer().ok) << Log();
    EXPECT_FALSE(fs::exists(Far("a.html")));
    EXPECT_FALSE(fs::exists(Far("sub")));
    EXPECT_FALSE(fs::exists(Far("private/other.txt")));
    EXPECT_EQ(Slurp(Far("private/keep.txt")), "k");
    EXPECT_EQ(Node("sub"), nullptr);
    ASSERT_NE(Node("private/keep.txt"), nullptr);
    EXPECT_EQ(m_doc->m_currentFolder, Root());  // not the destroyed folder
}

TEST_P(DocumentRuns, ARenamePairMovesTheServerFile) {
    PutFar("old.html", "page\r\n");
    WriteHere("new.html", "page\n");
    Open();
    ASSERT_TRUE(ReadFarListing()) << Log();
    ASSERT_EQ(m_doc->RunPair(Node("old.html"), Node("new.html")), RunOutcome::Ran);
    ASSERT_TRUE(m_doc->LastTransfer().ok) << Log();
    EXPECT_FALSE(fs::exists(Far("old.html")));
    EXPECT_TRUE(fs::exists(Far("new.html")));
    m_doc->Refresh();
    memofik* moved = Node("new.html");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->m_flags & (NF_HERE | NF_FAR), NF_HERE | NF_FAR);
    EXPECT_EQ(Node("old.html"), nullptr);
}

// Symbolic links in the server's folder: a server that shows them as links gets them resolved
// by the link request; one that shows their targets gives plain nodes. Either way the tree ends
// with a file and a folder that carry the targets' contents.
TEST_P(DocumentRuns, LinksOnTheServerResolveToAFileAndAFolder) {
    if (!Ftp()) GTEST_SKIP() << "local emulation lists no links";
    PutFar("real.html", "0123456789");
    PutFar("pages/inner.gif", "GIF");
    LinkFar("latest", "real.html");
    LinkFar("current", "pages");
    Open();
    ASSERT_TRUE(ReadFarListing()) << Log();
    std::vector<memofik*> links;
    for (const char* path : {"latest", "current"}) {
        memofik* node = Node(path);
        ASSERT_NE(node, nullptr) << path << "\n" << Log();
        if (node->m_flags & NF_LINK) links.push_back(node);
    }
    if (!links.empty()) {
        EXPECT_EQ(Node("latest")->m_linkTarget, "real.html");
        ASSERT_EQ(m_doc->RunLinkInfo(static_cast<int>(links.size()), links.data()), RunOutcome::Ran);
        ASSERT_TRUE(m_doc->LastTransfer().ok) << Log();
        m_doc->Refresh();
    }
    memofik* file = Node("latest");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsFolder());
    EXPECT_TRUE(file->m_flags & NF_FAR);
    EXPECT_EQ(file->m_sizeFar, 10);
    memofik* folder = Node("current");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->IsFolder());
    EXPECT_NE(Node("current/inner.gif"), nullptr) << Log();
    if (!links.empty()) {
        EXPECT_EQ(file->m_flags & (NF_LINK | NF_LINK_RESOLVED), NF_LINK | NF_LINK_RESOLVED);
        EXPECT_EQ(folder->m_flags & (NF_LINK | NF_LINK_RESOLVED), NF_LINK | NF_LINK_RESOLVED);
    }
    // The snapshot keeps what the link request learnt.
    ASSERT_TRUE(m_doc->Save());
    Open();
    ASSERT_NE(Node("latest"), nullptr);
    EXPECT_FALSE(Node("latest")->IsFolder());
    EXPECT_EQ(Node("latest")->m_sizeFar, 10);
}

// The same link request without a server that shows links: the mark must survive the merge
// into the existing folder node, or the view shows the link as unresolved for ever.
TEST(LinkRequest, AFolderTargetKeepsTheResolvedMark) {
    auto script = std::make_shared<enginetest::FarScript>();
    enginetest::EngineSite site(std::make_shared<enginetest::ScriptedFarSides>(script));
    site.entry.serverUrl = "ftp.example.org";
    site.entry.login = "web@acme";
    script->AddFolder("pages");
    script->AddFile("pages/inner.gif", 3);
    script->AddLink("current", "pages");
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    memofik* link = site.Node("current");
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->m_flags & NF_LINK);
    site.stack.Clear();
    (void)site.stack.Push(link, 0, OP_LINK_INFO);
    ASSERT_TRUE(site.RunAndRefresh(1).ok) << site.LogText();
    memofik* folder = site.Node("current");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->IsFolder());
    EXPECT_EQ(folder->m_flags & (NF_FAR | NF_LINK | NF_LINK_RESOLVED), NF_FAR | NF_LINK | NF_LINK_RESOLVED);
    const std::vector<std::string> calls = script->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "list current"), calls.end());  // its listing was queued
}

// The control connection through a relay that a watcher cuts once the file in transfer has
// passed 1 MB on its receiving side: pyftpdlib then drops the data connection in the middle, and
// any server leaves the client without the transfer's verdict. Runs have three attempts.
class CutConnections : public DocumentRuns {
protected:
    static constexpr std::size_t kBig = 8u << 20;
    static constexpr std::int64_t kCutAt = 1 << 20;

    void SetUp() override {
        // A server sends 8 MB on loopback in a few milliseconds, less than a loaded machine may
        // leave the watcher asleep: throttled, the transfer is still under way when it wakes.
        m_serverOptions.maxRate = 4 << 20;
        DocumentRuns::SetUp();
        if (IsSkipped()) return;
        m_relay = std::make_unique<test::TcpRelay>(m_server->Port());
        m_entry.serverUrl = "127.0.0.1:" + std::to_string(m_relay->Port());
        m_entry.options.connections = 1;  // the relay cuts every connection at once
        SaveEntry();
        m_runner->m_tickMs = 20;
        m_whole.resize(kBig);
        for (std::size_t i = 0; i < kBig; ++i) m_whole[i] = static_cast<char>((i * 131) >> 3);
    }
    void TearDown() override {
        StopWatching();
        DocumentRuns::TearDown();
    }

    // Cuts the relay's connections once `path` holds kCutAt bytes.
    void CutWhenGrown(const fs::path& path) {
        m_watcher = std::thread([this, path] {
            while (!m_stopWatching) {
                struct stat st {};
                if (::stat(path.c_str(), &st) == 0 && st.st_size >= kCutAt) {
                    m_relay->CutNow();
                    m_cut = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    void StopWatching() {
        m_stopWatching = true;
        if (m_watcher.joinable()) m_watcher.join();
    }
    // Between the failed attempt and the next one no worker runs: the tree may be read.
    void WatchIncident(const std::string& path) {
        m_runner->m_afterEvent = [this, path](TransferRun& run) {
            if (m_incidentSeen >= 0 || run.Running() || run.AttemptsLeft() == m_entry.retries) return;
            memofik* node = Node(path);
            m_incidentSeen = node && (node->m_flags & NF_INCIDENT) ? 1 : 0;
            struct stat st {};
            m_sizeAtFailure = ::stat(Here(path).c_str(), &st) == 0 ? st.st_size : -1;
        };
    }
    int Connections() const {
        int n = 0;
        for (const std::string& line : m_runner->Log())
            n += line.find(LoadText(kTextLogin).substr(0, 6)) == 0;
        return n;
    }

    std::unique_ptr<test::TcpRelay> m_relay;
    std::string m_whole;
    std::thread m_watcher;
    std::atomic<bool> m_stopWatching{false};
    std::atomic<bool> m_cut{false};
    int m_incidentSeen = -1;
    std::int64_t m_sizeAtFailure = -1;
};

// The failed operation is consumed by its failure: the retry reconnects and goes on with the
// rest of the stack, and the incident makes the next update send the file again.
TEST_P(CutConnections, AnUploadCutHalfWayIsRetriedAndSentAgainByTheNextUpdate) {
    WriteHere("big.bin", m_whole);
    Open();
    WatchIncident("big.bin");
    CutWhenGrown(Far("big.bin"));
    ASSERT_EQ(UpdateAll(), false) << Log();
    StopWatching();
    ASSERT_TRUE(m_cut);
    EXPECT_EQ(m_incidentSeen, 1) << Log();
    EXPECT_EQ(Connections(), 2) << Log();
    EXPECT_EQ(m_doc->LastTransfer().errorCode, 0);  // the retry ended well
    // pyftpdlib drops the data connection with the control one; vsftpd takes the whole file and
    // only its verdict is lost. Either way nobody knows the bytes are whole: the file is sent again.
    // vsftpd, throttled, may still be taking the rest of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (GetParam() == Backend::Vsftpd && fs::file_size(Far("big.bin")) < kBig &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool broken = fs::file_size(Far("big.bin")) < kBig;
    EXPECT_EQ(broken, GetParam() == Backend::Pyftpdlib);
    Open();  // the incident was saved with the snapshot
    memofik* node = Node("big.bin");
    EXPECT_TRUE(node->m_flags & NF_INCIDENT);
    ASSERT_EQ(node->State(), ST_EXPORT);

    ASSERT_TRUE(UpdateAll()) << Log();
    EXPECT_TRUE(Slurp(Far("big.bin")) == m_whole);
    node = Node("big.bin");
    EXPECT_FALSE(node->m_flags & NF_INCIDENT);
    EXPECT_EQ(node->State(), ST_FILE_OK);
    EXPECT_EQ(node->m_sizeFar, static_cast<double>(kBig));
}

TEST_P(CutConnections, ADownloadCutHalfWayIsResumedInCompletingMode) {
    PutFar("in/big.bin", m_whole, kNew);
    WriteHere("in/big.bin", m_whole.substr(0, 1000), kOld);
    Open();
    Node("in")->SetImport(true);
    m_doc->Refresh();
    ASSERT_EQ(m_doc->ImportAll(), RunOutcome::Ran);
    ASSERT_TRUE(m_doc->LastTransfer().ok) << Log();
    Node("in")->SetUpdateMode(UM_COMPLETE);
    m_doc->Refresh();
    ASSERT_EQ(Node("in/big.bin")->State(), ST_IMPORT);

    const int before = Connections();
    WatchIncident("in/big.bin");
    CutWhenGrown(Here("in/big.bin"));
    ASSERT_EQ(UpdateAll(), false) << Log();
    StopWatching();
    ASSERT_TRUE(m_cut);
    EXPECT_EQ(m_incidentSeen, 1) << Log();
    EXPECT_EQ(Connections() - before, 2) << Log();
    // vsftpd sends to the end before it sees the cut: the local copy is then whole already.
    const bool broken = m_sizeAtFailure < static_cast<std::int64_t>(kBig);
    EXPECT_EQ(broken, GetParam() == Backend::Pyftpdlib);
    EXPECT_GE(m_sizeAtFailure, kCutAt);
    memofik* node = Node("in/big.bin");
    EXPECT_TRUE(node->m_flags & NF_INCIDENT);
    ASSERT_EQ(node->State(), ST_IMPORT);  // completed by the next update, whole or not

    struct stat was {};
    ASSERT_EQ(::stat(Here("in/big.bin").c_str(), &was), 0);
    ASSERT_TRUE(UpdateAll()) << Log();
    EXPECT_TRUE(Slurp(Here("in/big.bin")) == m_whole);
    struct stat now {};
    ASSERT_EQ(::stat(Here("in/big.bin").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);  // completed in place, not fetched anew into a new file
    node = Node("in/big.bin");
    EXPECT_FALSE(node->m_flags & NF_INCIDENT);
    EXPECT_EQ(node->m_sizeHere, static_cast<double>(kBig));
}

// A server that refuses REST before STOR: what a cut upload left there must not become the
// start of the next copy. The file is sent again from its first byte and ends byte-exact.
class RefusedStoreRestart : public CutConnections {
protected:
    void SetUp() override {
        m_serverOptions.storeRestart = false;
        CutConnections::SetUp();
    }
};

TEST_P(RefusedStoreRestart, ACutUploadIsSentAgainWhole) {
    WriteHere("big.bin", m_whole);
    Open();
    CutWhenGrown(Far("big.bin"));
    ASSERT_EQ(UpdateAll(), false) << Log();
    StopWatching();
    ASSERT_TRUE(m_cut);
    Open();
    memofik* node = Node("big.bin");
    EXPECT_TRUE(node->m_flags & NF_INCIDENT);
    ASSERT_EQ(node->State(), ST_EXPORT);

    ASSERT_TRUE(UpdateAll()) << Log();
    EXPECT_TRUE(Slurp(Far("big.bin")) == m_whole) << fs::file_size(Far("big.bin"));
    node = Node("big.bin");
    EXPECT_EQ(node->State(), ST_FILE_OK);
    EXPECT_EQ(node->m_sizeFar, static_cast<double>(kBig));

    // The server does refuse a resumed upload, and leaves its copy as it was.
    FtpClient ftp;
    FtpError err;
    ASSERT_TRUE(ftp.Connect({"127.0.0.1", m_server->Port()}, &err)) << err.text;
    ASSERT_TRUE(ftp.Login(m_server->User(), m_server->Password(), &err)) << err.text;
    auto up = ftp.OpenUpload("site/big.bin", TransferType::Binary, 1000, &err);
    if (up) {
        (void)up->Write("tail", 4, &err);
        EXPECT_FALSE(up->Finish(&err)) << "a resumed upload was taken";
    }
    EXPECT_TRUE(Slurp(Far("big.bin")) == m_whole);
}

INSTANTIATE_TEST_SUITE_P(Servers, RefusedStoreRestart, ::testing::Values(Backend::Proftpd), BackendName);

INSTANTIATE_TEST_SUITE_P(Servers, CutConnections, ::testing::Values(Backend::Pyftpdlib, Backend::Vsftpd),
                         BackendName);

INSTANTIATE_TEST_SUITE_P(Backends, DocumentRuns,
                         ::testing::Values(Backend::Local, Backend::Pyftpdlib, Backend::Vsftpd), BackendName);

}  // namespace
}  // namespace orv
