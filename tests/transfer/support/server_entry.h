#pragma once
// An entry that logs in to a test server and works in its "site" folder.

#include <string>

#include "connection_entry.h"
#include "test_servers.h"

namespace orv::enginetest {

inline void LogInTo(ConnectionEntry& entry, const test::TestServer& server) {
    entry.serverUrl = "127.0.0.1:" + std::to_string(server.Port());
    entry.login = "someone@" + server.User();
    entry.password = server.Password();
    entry.subAccountFolder = "site";
}

}  // namespace orv::enginetest
