// Servers that list their local time, east and west of UTC: the offset is measured by the first
// file sent, kept in the entry's options, and every listed date is compared in UTC from then on,
// so that nothing is sent or fetched again because of the zone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "engine_site.h"
#include "entry_options.h"
#include "test_servers.h"
#include "server_site.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using test::ServerKind;
using test::ServerOptions;
using test::TestServer;

struct Zone {
    ServerKind kind;
    const char* tz;
    std::int64_t offset;  // of the zone's local time from UTC, now
};

void PrintTo(const Zone& z, std::ostream* out) {
    *out << test::KindName(z.kind) << ' ' << z.tz;
}

class ServerClock : public enginetest::ServerSite, public ::testing::TestWithParam<Zone> {
protected:
    void SetUp() override {
        std::string why;
        ServerOptions options;
        options.timeZone = GetParam().tz;
        if (!Start(GetParam().kind, options, why)) GTEST_SKIP() << why;
    }
    // A file on both sides with the same date, recent enough for LIST to give its time of day.
    void Both(const std::string& rel, std::int64_t time) {
        m_site->dir.Write("here/" + rel, rel);
        m_site->dir.SetTime("here/" + rel, time);
        PutRemote(rel, rel, time);
    }
    std::vector<std::string> OutOfStep(bool reverse) {
        FullRefresh(*m_site->root, reverse);
        std::vector<std::string> out;
        for (const char* path : {"a.html", "b.gif", "c.txt"}) {
            memofik* node = m_site->Node(path);
            if (!node) {
                out.push_back(std::string(path) + " missing");
                continue;
            }
            const NodeState state = node->State();
            if (state != ST_FILE_OK && state != ST_IMPORT_OK) out.push_back(path);
        }
        return out;
    }
};

TEST_P(ServerClock, MeasuredByTheFirstSendKeptAndAppliedBothWays) {
    EngineSite& site = *m_site;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // Dates a day back, with seconds that LIST drops.
    Both("b.gif", now - 86400 + 37);
    Both("c.txt", now - 90000 + 11);
    site.dir.Write("here/a.html", "<p>new</p>\n");
    site.Load();
    ASSERT_FALSE(site.entry.options.clockOffsetKnown);

    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    // The first run that sends a file (the new page alone) measures the server's clock by it.
    site.stack.Clear();
    site.Node("a.html")->ListOperations(site.stack);
    ASSERT_TRUE(site.RunAndRefresh(1).ok) << site.LogText();
    ASSERT_TRUE(site.entry.options.clockOffsetKnown) << site.LogText();
    EXPECT_EQ(site.entry.options.clockOffsetSeconds, GetParam().offset);
    // The server's copy is dated by its upload, which may fall in a later minute than the local
    // file's date: give it the local date, as a tool that keeps dates would.
    struct stat local {};
    ASSERT_EQ(::stat((site.dir / "here/a.html").c_str(), &local), 0);
    PutRemote("a.html", "<p>new</p>\n", local.st_mtim.tv_sec);

    // A fresh snapshot read from the server: all in step in both directions, although the
    // listing gives local times without seconds.
    site.NewTree();
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    EXPECT_EQ(OutOfStep(false), std::vector<std::string>{});
    EXPECT_EQ(OutOfStep(true), std::vector<std::string>{});
    memofik* gif = site.Node("b.gif");
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->m_dateFar, gif->m_dateHere);  // the precise date is kept where it agrees

    // A file changed on the server after that is seen as newer, in UTC.
    PutRemote("c.txt", "changed", now - 3600);
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    EXPECT_EQ(OutOfStep(true), std::vector<std::string>{"c.txt"});
    EXPECT_LE(std::llabs(site.Node("c.txt")->m_dateFar - (now - 3600)), 60);
}

// Without the offset, the same listing would make one side look newer by the zone's hours.
TEST_P(ServerClock, AnUnknownOffsetTakesListedTimesAsUtc) {
    EngineSite& site = *m_site;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    Both("b.gif", now - 86400);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    memofik* gif = site.Node("b.gif");
    ASSERT_NE(gif, nullptr);
    EXPECT_LE(std::llabs(gif->m_dateFar - (now - 86400 + GetParam().offset)), 60);
}

INSTANTIATE_TEST_SUITE_P(Zones, ServerClock,
                         ::testing::Values(Zone{ServerKind::Vsftpd, "Asia/Kolkata", 19800},
                                           Zone{ServerKind::Pyftpdlib, "Asia/Kolkata", 19800},
                                           Zone{ServerKind::Vsftpd, "America/Sao_Paulo", -10800},
                                           Zone{ServerKind::Pyftpdlib, "America/Sao_Paulo", -10800}),
                         [](const ::testing::TestParamInfo<Zone>& param) {
                             std::string name = param.param.kind == ServerKind::Vsftpd ? "Vsftpd" : "Pyftpdlib";
                             return name + (param.param.offset > 0 ? "East" : "West");
                         });

}  // namespace
}  // namespace orv
