#pragma once
// One entry on disk opened as the connection manager opens it (CVaskoDoc over an application
// root with the template snapshot), run by the unattended runner against a real FTP server or
// in local emulation. Each Open() reads the saved state again, as a new session does.
//
//     DocumentSite site;
//     if (!site.Start(Backend::Vsftpd, &why)) GTEST_SKIP() << why;
//     site.WriteHere("index.html", "<p>");
//     site.Open();
//     ASSERT_TRUE(site.UpdateAll()) << site.Log();

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "connection_entry.h"
#include "ftp_far_side.h"
#include "headless_runner.h"
#include "parameters_file.h"
#include "temp_dir.h"
#include "server_entry.h"
#include "test_servers.h"
#include "texts.h"
#include "tree.h"
#include "vasko_doc.h"

namespace orv::test {

enum class Backend { Local, Pyftpdlib, Vsftpd };

inline const char* BackendName(Backend b) {
    return b == Backend::Local ? "local" : b == Backend::Pyftpdlib ? "pyftpdlib" : "vsftpd";
}

class DocumentSite {
public:
    static constexpr std::int64_t kOld = 1600000000;
    static constexpr std::int64_t kNew = 1700000000;

    // The document goes before the runner it reports to and the folders it saves into.
    ~DocumentSite() {
        doc.reset();
        runner.reset();
    }

    // False (with `why`) when the server cannot run here.
    bool Start(Backend backend, std::string* why) {
        SetLanguage(Language::English);
        // The sealing key of the stored password lives in the sandbox, not in the user's home.
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        m_dir.MakeDir("root/0 0systeme");
        m_dir.MakeDir("root/site1");
        m_dir.MakeDir("here");
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok",
                                   m_dir / "root/0 0systeme/plok");
        entry.name = "site1";
        entry.localFolder = m_dir / "here";
        entry.retries = 3;
        entry.timeout = 20;
        if (backend == Backend::Local) {
            m_dir.MakeDir("far");
            m_far = m_dir / "far";
            entry.serverUrl = "Z";
        } else {
            m_server = TestServer::Start(
                backend == Backend::Pyftpdlib ? ServerKind::Pyftpdlib : ServerKind::Vsftpd, {}, why);
            if (!m_server) return false;
            m_far = m_server->Site();
            enginetest::LogInTo(entry, *m_server);
        }
        runner = std::make_unique<HeadlessRunner>(
            std::make_shared<StandardFarSides>(DriveMap{{'Z', m_dir / "far"}}));
        return SaveParameters(entry, m_dir / "root");
    }

    // Opens the entry from what was saved; closes the document open before.
    CVaskoDoc& Open() {
        doc.reset();
        doc = std::make_unique<CVaskoDoc>(*runner, m_dir / "root", "site1", m_dir / "root/site1/plok");
        m_opened = doc->OnOpenDocument();
        return *doc;
    }
    bool Opened() const { return m_opened; }
    memofik* Node(const std::string& path) { return doc->Root()->FindByPath(path); }

    // "Update the whole web".
    bool UpdateAll() {
        memofik* root = doc->Root();
        return doc->UpdateSelection(1, &root) == RunOutcome::Ran && doc->LastTransfer().ok;
    }
    // The information request on the root, then the view's refresh.
    bool ReadFarListing() {
        memofik* root = doc->Root();
        const bool ok = doc->RunInfo(1, &root) == RunOutcome::Ran && doc->LastTransfer().ok;
        doc->Refresh();
        return ok;
    }

    // Writes the entry as it stands (options included), for the next Open().
    bool SaveEntry() { return SaveParameters(entry, m_dir / "root"); }
    // The entry's own folder (parameters, snapshot, options, the record of what was sent).
    std::string EntryFolder() const { return m_dir / "root/site1"; }
    const TempDir& Dir() const { return m_dir; }

    std::string Here(const std::string& rel) const { return m_dir / ("here/" + rel); }
    std::filesystem::path Far(const std::string& rel) const { return m_far / rel; }
    void WriteHere(const std::string& rel, const std::string& bytes, std::int64_t time = kOld) const {
        m_dir.Write("here/" + rel, bytes);
        m_dir.SetTime("here/" + rel, time);
    }
    // A file on the server, with its folders, owned as the server writes.
    void PutFar(const std::string& rel, const std::string& bytes, std::int64_t time = kOld) const {
        std::filesystem::create_directories(Far(rel).parent_path());
        WriteFile(Far(rel), bytes);
        AdoptFar(rel);
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        (void)::utimensat(AT_FDCWD, Far(rel).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // Gives `rel` and the folders above it to the server's user.
    void AdoptFar(const std::string& rel) const {
        if (!m_server) return;
        for (std::filesystem::path p = Far(rel); p != m_far && p.has_relative_path(); p = p.parent_path())
            m_server->Adopt(p);
    }

    std::string Log() const {
        std::string all;
        for (const std::string& line : runner->Log()) all += line + '\n';
        return all;
    }

    ConnectionEntry entry;
    std::unique_ptr<HeadlessRunner> runner;
    std::unique_ptr<CVaskoDoc> doc;

private:
    TempDir m_dir;
    std::unique_ptr<TestServer> m_server;
    std::filesystem::path m_far;
    bool m_opened = false;
};

}  // namespace orv::test
