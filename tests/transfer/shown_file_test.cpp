// Which file's progress a run with several connections shows: when the file shown ends, the
// display follows the one still under way that started first; a lone connection keeps what it
// showed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_site.h"
#include "far_side.h"
#include "lane_sink.h"
#include "transfer_crew.h"
#include "transfer_sink.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using enginetest::EngineSite;

// The run's sink: what the display would be told, and the copies done.
class RunSink final : public TransferSink {
public:
    void OnConnecting() override {}
    void OnCopied(double, double) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_copied;
        m_cv.notify_all();
    }
    void OnWorkerDone(int) override {}
    bool WaitCopied(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, 10s, [&] { return m_copied >= count; });
    }
    std::vector<std::pair<int, std::int64_t>> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<std::int64_t> Followed() {
        std::vector<std::int64_t> values;
        for (const auto& [kind, value] : Events())
            if (kind == kStatusFileFollowed) values.push_back(value);
        return values;
    }

protected:
    void OnStatus(int kind, std::int64_t value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.emplace_back(kind, value);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_copied = 0;
    std::vector<std::pair<int, std::int64_t>> m_events;
};

// A server that takes every upload, except that the big file stops in its second block until
// released, and (when holding) the small ones are not opened before it has stopped: so the
// small files start after the big one on the other connection and end while it goes on.
struct BigFileGate {
    std::mutex mutex;
    std::condition_variable cv;
    bool hold = true;
    bool held = false;
    bool released = false;
    std::int64_t bigWritten = 0;
    std::string bigPath;

    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return held; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
};

class GatedFarSide final : public FarSide {
public:
    explicit GatedFarSide(BigFileGate& gate) : m_gate(gate) {}

    bool IsEmulation() const override { return false; }
    std::size_t ChunkBytes() const override { return 1024; }
    bool Connect(const FarLogin& login, FarError*) override { return !login.beforeLogin || login.beforeLogin(); }
    std::string TopName() const override { return {}; }
    bool ChangeFolder(const std::string&, FarError*) override { return true; }
    bool CreateFolder(const std::string&, FarError*) override { return true; }
    bool RemoveFolder(const std::string&, FarError*) override { return true; }
    bool DeleteFile(const std::string&, FarError*) override { return true; }
    bool Rename(const std::string&, const std::string&, FarError*) override { return true; }
    bool OpenRead(const std::string&, bool, std::int64_t, FarError*) override { return true; }
    bool OpenWrite(const std::string& path, bool, FarError*) override {
        m_big = path.ends_with("big.gif");
        std::unique_lock<std::mutex> lock(m_gate.mutex);
        if (m_big)
            m_gate.bigPath = path;
        else if (m_gate.hold)
            (void)m_gate.cv.wait_for(lock, 10s, [&] { return m_gate.held; });
        return true;
    }
    bool Read(char*, std::size_t, std::size_t& got, FarError*) override {
        got = 0;
        return true;
    }
    bool Write(std::string_view bytes, FarError*) override {
        if (!m_big) return true;
        std::unique_lock<std::mutex> lock(m_gate.mutex);
        if (m_gate.hold && m_gate.bigWritten > 0 && !m_gate.held) {
            m_gate.held = true;
            m_gate.cv.notify_all();
            (void)m_gate.cv.wait_for(lock, 30s, [&] { return m_gate.released; });
        }
        m_gate.bigWritten += static_cast<std::int64_t>(bytes.size());
        return true;
    }
    bool Close(FarError*) override { return true; }
    void Abandon() override {}
    bool List(const std::string&, std::vector<FindRecord>&, FarError*) override { return true; }
    bool LookUp(const std::string&, FindRecord&, bool& found, FarError*) override {
        found = false;
        return true;
    }
    bool SetFileTime(const std::string&, SiteTime, FarError*) override { return false; }

private:
    BigFileGate& m_gate;
    bool m_big = false;
};

class GatedFarSides final : public FarSideFactory {
public:
    explicit GatedFarSides(BigFileGate& gate) : m_gate(gate) {}
    std::unique_ptr<FarSide> Make(bool, TransferSink&) override { return std::make_unique<GatedFarSide>(m_gate); }

private:
    BigFileGate& m_gate;
};

constexpr std::int64_t kBigBytes = 64 * 1024;
constexpr std::int64_t kBigChunks = kBigBytes / 1024 + 1;

// Two small files, then the big one on top of the stack, so that it is taken first.
void SendThree(EngineSite& site) {
    site.dir.Write("here/a.gif", std::string(700, 'a'));
    site.dir.Write("here/b.gif", std::string(1500, 'b'));
    site.dir.Write("here/big.gif", std::string(kBigBytes, 'B'));
    site.Load();
    site.stack.Clear();
    for (const char* name : {"a.gif", "b.gif", "big.gif"}) (void)site.stack.Push(site.Node(name), SIDE_FAR, OP_COPY_FILE);
}

TEST(ShownFile, TwoConnectionsFollowTheLongCopyOnceTheShortOnesEnded) {
    BigFileGate gate;
    GatedFarSides far(gate);
    EngineSite site;
    site.entry.serverUrl = "ftp.example.org";
    SendThree(site);
    RunSink sink;
    std::atomic<bool> stop{false};
    CrewResult result;
    std::thread run([&] { result = RunCrew(site.Target(), sink, stop, far, 2); });

    const bool reached = gate.WaitHeld() && sink.WaitCopied(2);
    std::int64_t bigWritten = 0;
    std::string bigPath;
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        bigWritten = gate.bigWritten;
        bigPath = gate.bigPath;
    }
    const std::int64_t bytes = sink.FileBytes();
    const std::int64_t chunks = sink.FileChunks();
    const std::string current = sink.CurrentFile();
    const std::vector<std::int64_t> followed = sink.Followed();
    gate.Release();
    run.join();

    ASSERT_TRUE(reached) << "the big copy never stopped with both small ones done";
    ASSERT_TRUE(result.ok);
    ASSERT_GT(bigWritten, 0);
    EXPECT_EQ(bytes, bigWritten);
    EXPECT_EQ(chunks, bigWritten / 1024);
    EXPECT_EQ(current, bigPath);
    ASSERT_FALSE(followed.empty());
    EXPECT_EQ(followed.back(), kBigChunks);
    // Once released it goes on being shown to its end.
    EXPECT_EQ(sink.FileBytes(), kBigBytes);
}

TEST(ShownFile, OneConnectionShowsTheLastFileAsBefore) {
    BigFileGate gate;
    gate.hold = false;
    GatedFarSides far(gate);
    EngineSite site;
    site.entry.serverUrl = "ftp.example.org";
    SendThree(site);
    RunSink sink;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(RunCrew(site.Target(), sink, stop, far, 1).ok);
    EXPECT_TRUE(sink.Followed().empty());
    EXPECT_EQ(sink.FileBytes(), 700);  // a.gif, the last one sent
    EXPECT_EQ(sink.CurrentFile().ends_with("a.gif"), true) << sink.CurrentFile();
}

// The choice itself, reported as the copies report it: a file's end moves the display only when
// it was the file shown, and then to the earliest start still going, the run's own or a lane's.
TEST(ShownFile, TheEndOfTheShownFileMovesToTheEarliestStartStillGoing) {
    RunSink run;
    LaneSink first(run);
    LaneSink second(run);
    run.StartFile(10, "/r");
    run.FileProgress(4000, 3);
    first.StartFile(20, "/one");
    first.FileProgress(1000, 1);
    {
        LaneSink third(run);
        third.StartFile(1, "/three");
        third.FileProgress(10, 1);
        first.FileEnded();  // not the file shown
        EXPECT_EQ(run.FileBytes(), 10);
        second.StartFile(5, "/two");
        second.FileProgress(300, 1);
        second.FileEnded();  // shown: back to the earliest still going, the run's own
        EXPECT_EQ(run.FileBytes(), 4000);
        EXPECT_EQ(run.FileChunks(), 3);
        EXPECT_EQ(run.CurrentFile(), "/r");
        EXPECT_EQ(run.Followed(), (std::vector<std::int64_t>{10}));
        third.StartFile(2, "/three-b");  // then a lane that goes away while shown and under way
    }
    EXPECT_EQ(run.FileBytes(), 4000);
    EXPECT_EQ(run.Followed(), (std::vector<std::int64_t>{10, 10}));
    first.StartFile(7, "/one-b");
    run.FileEnded();  // not shown
    first.FileProgress(2048, 2);
    first.FileEnded();  // nothing else going: it stays
    EXPECT_EQ(run.FileBytes(), 2048);
    EXPECT_EQ(run.CurrentFile(), "/r");
    {
        LaneSink last(run);
        last.StartFile(3, "/four");
        last.FileProgress(2500, 3);
        last.FileEnded();
    }
    // Gone with nothing else going: its figures stay, not the run's own older ones.
    EXPECT_EQ(run.FileBytes(), 2500);
    EXPECT_EQ(run.FileChunks(), 3);
    EXPECT_EQ(run.Followed().size(), 2u);
}

}  // namespace
}  // namespace orv
