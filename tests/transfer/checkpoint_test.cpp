// The snapshot saved while a run goes on: a run stopped half-way leaves a snapshot that knows
// every file already sent, so the next update sends only the rest.

#include <gtest/gtest.h>

#include <string>

#include "comparison.h"
#include "engine_site.h"
#include "snapshot.h"
#include "snapshot_checkpoint.h"
#include "texts.h"
#include "transfer_run.h"
#include "transfer_worker.h"

namespace orv {
namespace {

using enginetest::EngineSite;

constexpr int kFiles = 60;

int CountSent(const std::vector<std::string>& log) {
    const std::string sending = FormatText(LoadText(kTextSending), "");
    int n = 0;
    for (const std::string& line : log) n += line.rfind(sending.substr(0, 7), 0) == 0;
    return n;
}

struct IntervalScope {
    explicit IntervalScope(int ms) : m_old(SnapshotCheckpoint::Interval()) {
        SnapshotCheckpoint::SetInterval(ms);
    }
    ~IntervalScope() { SnapshotCheckpoint::SetInterval(m_old); }
    int m_old;
};

TEST(Checkpoint, ARunStoppedHalfWayIsNotSentAgain) {
    SetLanguage(Language::English);
    IntervalScope interval(0);
    EngineSite site;
    for (int i = 0; i < kFiles; ++i)
        site.dir.Write("here/p" + std::to_string(i) + ".gif", std::string(2000, 'x'));
    site.Load();
    const std::string plok = site.dir / "plok";
    SnapshotCheckpoint checkpoint(plok);
    checkpoint.Start();

    // Stopped as Cancel stops it, once a third of the files have gone.
    site.runner->m_afterEvent = [](TransferRun& run) {
        if (CountSent(run.Log()) >= kFiles / 3) run.Cancel();
    };
    site.stack.Clear();
    site.root->ListOperations(site.stack);
    RunTarget target = site.Target();
    target.checkpoint = &checkpoint;
    EXPECT_FALSE(site.runner->Run(target, 1).ok);
    EXPECT_GT(checkpoint.Saves(), 0);

    // What the next start reads: the snapshot saved during the run, nothing else.
    SnapshotReadResult read = ReadSnapshotFile(plok, site.rules);
    ASSERT_TRUE(read.root);
    site.root = std::move(read.root);
    site.Load();
    int known = 0;
    for (int i = 0; i < kFiles; ++i) {
        const memofik* node = site.Node("p" + std::to_string(i) + ".gif");
        ASSERT_NE(node, nullptr);
        if (node->State() == ST_FILE_OK) {
            ++known;
            EXPECT_TRUE(enginetest::Exists(site.Far("p" + std::to_string(i) + ".gif")));
        } else {
            EXPECT_EQ(node->State(), ST_EXPORT);
        }
    }
    // The file being sent when the stop came is not known yet.
    EXPECT_GE(known, kFiles / 3 - 1);
    EXPECT_LT(known, kFiles);

    site.runner->m_afterEvent = nullptr;
    const std::size_t before = site.runner->Log().size();
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    const std::vector<std::string> log(site.runner->Log().begin() + static_cast<long>(before),
                                       site.runner->Log().end());
    EXPECT_EQ(CountSent(log), kFiles - known);
}

TEST(Checkpoint, SavesOnlyWhenTheIntervalHasPassed) {
    EngineSite site;
    for (int i = 0; i < 5; ++i) site.dir.Write("here/p" + std::to_string(i) + ".gif", "x");
    site.Load();
    for (const int ms : {-1, 600000}) {
        IntervalScope interval(ms);
        SnapshotCheckpoint checkpoint(site.dir / "plok");
        checkpoint.Start();
        site.stack.Clear();
        site.root->ListOperations(site.stack);
        RunTarget target = site.Target();
        target.checkpoint = &checkpoint;
        ASSERT_TRUE(site.runner->Run(target, 1).ok);
        EXPECT_EQ(checkpoint.Saves(), 0) << ms;
        EXPECT_FALSE(enginetest::Exists(site.dir / "plok")) << ms;
    }
}

}  // namespace
}  // namespace orv
