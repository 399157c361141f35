// After replacing sends, each copy's server time is learnt for the record of what was sent: a
// folder with one such copy has it looked up alone, never listed whole (on a link with a delay
// a listing costs a data connection and three round trips, a lookup one).

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "latency_relay.h"
#include "sent_files.h"
#include "server_site.h"

namespace orv {
namespace {

class SendDating : public enginetest::ServerSite, public ::testing::Test {};

TEST_F(SendDating, AFolderWithOneReplacedCopyIsNotListedAgain) {
    std::string why;
    if (!Start(test::ServerKind::Pyftpdlib, {}, why)) GTEST_SKIP() << why;
    test::LatencyRelay relay(m_server->Port(), 0);
    m_site->entry.serverUrl = "127.0.0.1:" + std::to_string(relay.Port());
    SentFiles sent;
    m_site->sent = &sent;
    const std::map<std::string, int> files{{"one/a.gif", 1}, {"two/b.gif", 1}, {"three/c.gif", 2},
                                           {"three/d.gif", 2}};  // folder three: two copies
    auto send = [&](const std::string& bytes, std::int64_t time) {
        for (const auto& [name, _] : files) {
            m_site->dir.Write("here/" + name, bytes + name);
            m_site->dir.SetTime("here/" + name, time);
        }
        m_site->Reload();
        return m_site->UpdateAll();
    };
    ASSERT_TRUE(send("GIF89a-first ", 1600000000).ok) << Log();
    relay.ResetCounts();
    const TransferResult result = send("GIF89a-second ", 1700000000);
    ASSERT_TRUE(result.ok) << Log();
    EXPECT_EQ(result.conflicts, 0) << Log();
    for (const auto& [name, _] : files) {
        EXPECT_EQ(test::ReadFile(Remote(name)), "GIF89a-second " + name);
        ASSERT_TRUE(sent.Find(name)) << name;
        EXPECT_TRUE(sent.Find(name)->farDate.Known()) << name;
    }
    // The conflict check lists each folder once; only folder three is listed again to date its
    // two copies.
    const auto verbs = relay.CommandsByVerb();
    const auto count = [&](const char* verb) { return verbs.count(verb) ? verbs.at(verb) : 0; };
    EXPECT_EQ(count("MLSD"), 3 + 1);
    m_site->sent = nullptr;
}

}  // namespace
}  // namespace orv
