#pragma once
// A test server and an engine site logged in to it: the fixture of the tests that run the engine
// against a real FTP server on 127.0.0.1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine_site.h"
#include "server_entry.h"
#include "test_servers.h"

namespace orv::enginetest {

class ServerSite {
protected:
    // False (with the reason) when the server cannot run here.
    bool Start(test::ServerKind kind, const test::ServerOptions& options, std::string& why) {
        m_server = test::TestServer::Start(kind, options, &why);
        if (!m_server) return false;
        m_site = std::make_unique<EngineSite>(std::make_shared<StandardFarSides>(DriveMap{}));
        LogInTo(m_site->entry, *m_server);
        m_site->entry.timeout = 20;
        return true;
    }
    std::filesystem::path Remote(const std::string& rel) const { return m_server->Site() / rel; }
    // A file put on the server beside the program (someone else's change), owned as the
    // server's own files are, and dated `time` unless it is negative.
    void PutRemote(const std::string& rel, const std::string& bytes, std::int64_t time = -1) {
        const std::filesystem::path path = Remote(rel);
        std::filesystem::create_directories(path.parent_path());
        test::WriteFile(path, bytes);
        m_server->Adopt(path.parent_path());
        if (time < 0) return;
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::string Log() const { return m_site->LogText(); }

    std::unique_ptr<test::TestServer> m_server;
    std::unique_ptr<EngineSite> m_site;
};

}  // namespace orv::enginetest
