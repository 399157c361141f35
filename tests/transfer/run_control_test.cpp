// The run control: attempts and retries, stop, the watchdog, and the engine's own operations,
// against a scripted far side (and local folders where the real file system shows it better).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "block_pacer.h"
#include "engine_site.h"
#include "scripted_far_side.h"
#include "texts.h"
#include "transfer_run.h"
#include "transfer_sink.h"
#include "transfer_worker.h"

namespace orv {
namespace {

using enginetest::EngineSite;
using enginetest::FarScript;
using enginetest::ScriptedFarSides;

struct ScriptedSite {
    std::shared_ptr<FarScript> script = std::make_shared<FarScript>();
    EngineSite site{std::make_shared<ScriptedFarSides>(script)};

    ScriptedSite() {
        site.entry.serverUrl = "ftp.example.org";
        site.entry.login = "web@acme";
        site.entry.options.connections = 1;  // the order of one connection's calls is checked
    }
    int Count(const std::string& call) {
        const std::vector<std::string> calls = script->Calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // One file per connection, all on the stack: a run makes no more connections than it has
    // operations.
    void OneFilePerConnection(int connections) {
        for (int i = 0; i < connections; ++i) site.dir.Write("here/f" + std::to_string(i) + ".gif", "GIF");
        site.Load();
        site.stack.Clear();
        for (int i = 0; i < connections; ++i)
            (void)site.stack.Push(site.Node("f" + std::to_string(i) + ".gif"), SIDE_FAR, OP_COPY_FILE);
    }
    bool Logged(int textId) {
        const std::vector<std::string>& log = site.runner->Log();
        return std::find(log.begin(), log.end(), LoadText(textId)) != log.end();
    }
};

// Three uploads, the second of which the server refuses once.
TEST(RunControl, AFailedUploadEndsTheRunAndTheNextAttemptGoesOn) {
    for (const int attempts : {3, 1}) {
        SCOPED_TRACE(attempts);
        ScriptedSite s;
        for (const char* name : {"a.gif", "b.gif", "c.gif"})
            s.site.dir.Write(std::string("here/") + name, "GIF");
        s.site.Load();
        s.script->failWriteOnce.insert("b.gif");
        s.site.stack.Clear();
        for (const char* name : {"c.gif", "b.gif", "a.gif"})
            (void)s.site.stack.Push(s.site.Node(name), SIDE_FAR, OP_COPY_FILE);

        TransferResult result = s.site.runner->Run(s.site.Target(), attempts);
        EXPECT_FALSE(result.ok);  // a run failed: the dialog waits for the user
        EXPECT_TRUE(s.Logged(kErrorOperation));
        EXPECT_TRUE(s.Logged(kTextOperationsFailed));  // the person is told the run did not end well
        EXPECT_EQ(s.Count("put a.gif"), 1);
        EXPECT_EQ(s.Count("put b.gif"), 1);  // consumed by its failure, not put back
        memofik* b = s.site.Node("b.gif");
        EXPECT_TRUE(b->m_flags & NF_INCIDENT);
        EXPECT_FALSE(s.site.Node("a.gif")->m_flags & NF_INCIDENT);
        if (attempts == 3) {
            EXPECT_EQ(s.Count("connect acme"), 2);  // the account part of the login
            EXPECT_EQ(s.Count("put c.gif"), 1);
            EXPECT_TRUE(s.site.stack.Empty());
            EXPECT_EQ(result.errorCode, 0);  // the last run ended well
        } else {
            EXPECT_EQ(s.Count("connect acme"), 1);
            EXPECT_EQ(s.Count("put c.gif"), 0);
            ASSERT_EQ(s.site.stack.Top(), 0);
            EXPECT_EQ(s.site.stack.At(0).node, s.site.Node("c.gif"));
            EXPECT_EQ(result.errorCode, kErrorOperation);
        }
        EXPECT_EQ(result.totalBytes, attempts == 3 ? 6 : 3);
    }
}

TEST(RunControl, AnUploadThatBreaksOffHalfWayKeepsWhatWasSent) {
    ScriptedSite s;
    s.site.dir.Write("here/big.gif", std::string(3 * BlockPacer::kFirstBytes, 'g'));
    s.site.dir.SetTime("here/big.gif", 1600000000);
    s.site.Load();
    s.script->failWriteAfter = BlockPacer::kFirstBytes;  // the second block fails
    s.site.stack.Clear();
    (void)s.site.stack.Push(s.site.Node("big.gif"), SIDE_FAR, OP_COPY_FILE);
    TransferResult result = s.site.runner->Run(s.site.Target(), 1);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorCode, kErrorOperation);
    EXPECT_EQ(result.totalBytes, 0);
    memofik* node = s.site.Node("big.gif");
    EXPECT_EQ(node->m_flags & (NF_FAR | NF_INCIDENT), NF_FAR | NF_INCIDENT);
    EXPECT_EQ(node->m_sizeFar, BlockPacer::kFirstBytes);
    EXPECT_EQ(node->m_dateFar, 1600000000);
    const std::vector<std::string>& log = s.site.runner->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "426 connection closed; transfer aborted"), log.end());
}

// A replacing download that breaks off leaves the local side as it was, whether or not the
// file existed here, and the node says so.
TEST(RunControl, ADownloadThatBreaksOffHalfWayLeavesTheLocalSideAsItWas) {
    for (const char* local : {"", "precious"}) {
        SCOPED_TRACE(local);
        ScriptedSite s;
        const bool here = *local != '\0';
        if (here) s.site.dir.Write("here/big.bin", local);
        s.site.Load();
        memofik far(s.site.root.get(), "big.bin", NF_FAR, 0, 1650000000, 0, 3000);
        memofik* node = s.site.root->AddFarFile(far, false);
        s.script->failReadAfter = 2048;  // the third chunk fails
        s.site.stack.Clear();
        (void)s.site.stack.Push(node, SIDE_HERE, OP_COPY_FILE);
        TransferResult result = s.site.runner->Run(s.site.Target(), 1);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.errorCode, kErrorOperation);
        EXPECT_EQ(node->m_flags & (NF_HERE | NF_INCIDENT), (here ? NF_HERE : 0) | NF_INCIDENT);
        EXPECT_EQ(node->m_sizeHere, std::string(local).size());
        EXPECT_EQ(enginetest::Exists(s.site.Here("big.bin")), here);
    }
}

TEST(RunControl, AnEmptyStackConnectsAndClosesWithOk) {
    ScriptedSite s;
    s.site.entry.subAccountFolder = "www";
    s.site.Load();
    s.site.stack.Clear();
    TransferResult result = s.site.runner->Run(s.site.Target(), 3);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(s.Logged(kTextOperationsFailed));
    EXPECT_EQ(s.script->Calls(), (std::vector<std::string>{"connect acme", "cd www", "handle closed"}));
}

TEST(RunControl, AnEntryWithoutServerClosesAtOnce) {
    ScriptedSite s;
    s.site.entry.serverUrl.clear();
    s.site.Load();
    TransferResult result = s.site.runner->Run(s.site.Target(), 3);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(s.script->Calls().empty());
}

TEST(RunControl, AnUnknownCodeIsLoggedAndTheRunGoesOn) {
    ScriptedSite s;
    s.site.dir.Write("here/a.gif", "GIF");
    s.site.Load();
    s.site.stack.Clear();
    (void)s.site.stack.Push(s.site.Node("a.gif"), SIDE_FAR, OP_COPY_FILE);
    (void)s.site.stack.Push(s.site.Node("a.gif"), 0, 77);
    (void)s.site.stack.Push(nullptr, 0, 77);  // a cancelled entry: skipped without a word
    TransferResult result = s.site.runner->Run(s.site.Target(), 1);
    EXPECT_TRUE(result.ok);
    const std::vector<std::string>& log = s.site.runner->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "fonction inconnue"), 1);
    EXPECT_EQ(s.Count("put a.gif"), 1);
}

// Four connections allowed, fewer operations: each further login would only wait for work.
TEST(RunControl, NoMoreConnectionsThanOperations) {
    for (const int files : {1, 2, 6}) {
        SCOPED_TRACE(files);
        ScriptedSite s;
        s.site.entry.options.connections = 4;
        s.OneFilePerConnection(files);
        ASSERT_TRUE(s.site.runner->Run(s.site.Target(), 1).ok);
        const int connects = s.Count("connect acme");
        EXPECT_GE(connects, 1);
        EXPECT_LE(connects, std::min(files, 4));
    }
}

TEST(RunControl, CancelStopsTheWorkerAndASecondCancelCloses) {
  for (const int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    ScriptedSite s;
    s.site.entry.options.connections = connections;
    s.OneFilePerConnection(connections);
    s.script->freezeInWrite = true;
    s.site.runner->m_tickMs = 20;
    bool pressed = false;
    bool heldWhileStopping = false;
    bool closableAfterStop = false;
    bool closedBySecond = false;
    s.site.runner->m_afterEvent = [&](TransferRun& run) {
        if (!pressed) {
            if (!s.script->Frozen()) return;
            pressed = true;
            run.Cancel();  // the worker runs: a rough stop
            run.Cancel();  // pressed again while the stop waits for the worker: nothing
            heldWhileStopping = !run.Closed() && !run.MayCloseByCancel();
        } else if (!closableAfterStop && run.Waiting()) {
            // The worker's end came back through the queue.
            closableAfterStop = run.MayCloseByCancel() && !run.Running();
            run.Cancel();  // now it closes
            closedBySecond = run.Closed();
        }
    };
    TransferResult result = s.site.runner->Run(s.site.Target(), 3);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(heldWhileStopping);
    EXPECT_TRUE(closableAfterStop);
    EXPECT_TRUE(closedBySecond);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(s.site.runner->LeftWorkerRunning());
    for (int text : {kTextRoughStop, kTextWaitingForSockets, kTextOperationsFailed})
        EXPECT_EQ(std::count(s.site.runner->Log().begin(), s.site.runner->Log().end(), LoadText(text)), 1)
            << text;
    // A stopped run is not retried; every connection made was stopped (a further one that saw
    // the stop first was never made).
    const int connects = s.Count("connect acme");
    EXPECT_GE(connects, 1);
    EXPECT_LE(connects, connections);
    EXPECT_EQ(s.Count("handle closed"), connects);
    int cut = 0;  // the files under way at the stop
    for (int i = 0; i < connections; ++i) cut += (s.site.Node("f" + std::to_string(i) + ".gif")->m_flags & NF_INCIDENT) != 0;
    EXPECT_GE(cut, 1);
  }
}

// A server that stops answering and a connection that does not give way: the watchdog stops
// the run after the time-out plus 5 seconds, and the worker is left behind, unheard (the run
// still waits for it to end, so it is let go once left behind).
TEST(RunControl, WatchdogStopsAFrozenServer) {
  for (const int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    ScriptedSite s;
    s.site.entry.options.connections = connections;
    s.site.entry.timeout = 0;
    s.OneFilePerConnection(connections);
    s.script->freezeInWrite = true;
    s.script->ignoreClose = true;
    s.site.runner->m_tickMs = 250;
    std::size_t logged = 0;
    s.site.runner->m_afterEvent = [&](TransferRun& run) {
        if (!run.LeftWorker() || logged != 0) return;
        logged = s.site.runner->Log().size();
        s.script->Release();
    };

    const auto start = std::chrono::steady_clock::now();
    TransferResult result = s.site.runner->Run(s.site.Target(), 3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(result.ok);
    EXPECT_GE(seconds, 5.0 + 3.0);  // the time-out margin, then the three waits
    EXPECT_TRUE(s.site.runner->LeftWorkerRunning());
    for (int text : {kTextRoughStop, kTextWaitingForSockets, kTextOperationsFailed})
        EXPECT_TRUE(s.Logged(text)) << text;
    EXPECT_EQ(s.Count("handle closed"), connections);
    EXPECT_EQ(s.Count("connect acme"), connections);
    EXPECT_TRUE(s.script->WaitAllGone(0));
    EXPECT_EQ(s.site.runner->Log().size(), logged);  // its late reports reach no one
  }
}

// The display thread's queue on a clock the test moves: delays are kept, never slept, so the
// test sees each of the rough stop's checks arrive at its time.
class SteppedPoster final : public RunPoster {
public:
    void Post(std::function<void()> task, int delayMs) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.emplace(std::make_pair(m_now + delayMs, m_next++), std::move(task));
    }
    // Moves the clock on by `ms`, then runs every task due, those they post included.
    void Run(int ms = 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_now += ms;
        while (!m_tasks.empty() && m_tasks.begin()->first.first <= m_now) {
            std::function<void()> task = std::move(m_tasks.begin()->second);
            m_tasks.erase(m_tasks.begin());
            lock.unlock();
            task();
            lock.lock();
        }
    }

private:
    std::mutex m_mutex;
    std::multimap<std::pair<long long, unsigned long>, std::function<void()>> m_tasks;
    long long m_now = 0;
    unsigned long m_next = 0;
};

struct QuietDisplay final : RunDisplay {
    void AppendLog(const std::string&) override {}
    void ShowMessage(int) override {}
    bool StartTimer() override { return true; }
    void StopTimer() override {}
    void Close(bool) override {}
};

// A rough stop returns at once, whether or not the worker gives way: the waits for it are
// checks that come back through the poster, one second apart, and the end of a worker that
// gives way ends them early.
TEST(RunControl, ARoughStopNeverHoldsTheDisplayThread) {
    for (const bool givesWay : {true, false}) {
        SCOPED_TRACE(givesWay ? "gives way" : "frozen");
        ScriptedSite s;
        s.site.dir.Write("here/a.gif", "GIF");
        s.site.Load();
        s.script->freezeInWrite = true;
        s.script->ignoreClose = !givesWay;
        s.site.stack.Clear();
        (void)s.site.stack.Push(s.site.Node("a.gif"), SIDE_FAR, OP_COPY_FILE);
        SteppedPoster poster;
        QuietDisplay display;
        {
            // Whatever fails, the frozen far side gives way before the run is destroyed.
            const std::unique_ptr<FarScript, void (*)(FarScript*)> release(
                s.script.get(), [](FarScript* script) { script->Release(); });
            TransferRun run(s.site.Target(), 3, display, poster,
                            std::make_shared<ScriptedFarSides>(s.script));
            auto count = [&run](int textId) {
                return std::count(run.Log().begin(), run.Log().end(), LoadText(textId));
            };
            run.Open();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!s.script->Frozen() && std::chrono::steady_clock::now() < until) {
                poster.Run();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(s.script->Frozen());

            const auto start = std::chrono::steady_clock::now();
            run.Cancel();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
            EXPECT_EQ(count(kTextRoughStop), 1);
            EXPECT_EQ(count(kTextWaitingForSockets), 1);
            EXPECT_FALSE(run.MayCloseByCancel());
            EXPECT_FALSE(run.MayCloseByOk());
            run.Cancel();  // while the stop waits: nothing more
            EXPECT_FALSE(run.Closed());
            EXPECT_EQ(count(kTextRoughStop), 1);

            if (givesWay) {
                // Its end comes through the poster and ends the stop before the first check.
                while (!run.Waiting() && std::chrono::steady_clock::now() < until) {
                    poster.Run();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                EXPECT_TRUE(run.Waiting());
                EXPECT_FALSE(run.LeftWorker());
                poster.Run(kStopWaits * kStopWaitMs);  // the checks still queued find it done
            } else {
                // Nothing changes before the last of the checks; that one cuts the worker off.
                for (int wait = 1; wait <= kStopWaits; ++wait) {
                    SCOPED_TRACE(wait);
                    poster.Run(kStopWaitMs - 1);
                    EXPECT_TRUE(run.Running());
                    EXPECT_FALSE(run.MayCloseByCancel());
                    EXPECT_EQ(count(kTextOperationsFailed), 0);
                    poster.Run(1);
                    EXPECT_EQ(run.LeftWorker(), wait == kStopWaits);
                }
                EXPECT_FALSE(run.Running());
                EXPECT_FALSE(run.WorkerEnded());
                s.script->Release();
                ASSERT_TRUE(s.script->WaitAllGone(5000));
                const std::size_t logged = run.Log().size();
                poster.Run(kStopWaitMs);
                EXPECT_EQ(run.Log().size(), logged);  // its late reports reach no one
            }
            EXPECT_EQ(count(kTextOperationsFailed), 1);
            EXPECT_TRUE(run.Waiting());
            EXPECT_EQ(run.LastError(), kErrorOperation);
            run.Cancel();
            EXPECT_TRUE(run.Closed());
            EXPECT_FALSE(run.ClosedWithOk());
        }
        EXPECT_TRUE(s.script->WaitAllGone(0));
        EXPECT_EQ(s.Count("connect acme"), 1);
    }
}

struct AncestorCase {
    const char* name;
    bool parentOnServer;
    std::vector<std::string> calls;
};

TEST(RunControl, MissingAncestorsAreAskedForFirstAndOnlyOnce) {
    const AncestorCase cases[] = {
        {"parent found", true, {"lookup x", "lookup x/y", "list x/y"}},
        // Not on the server: the request then runs once as it is, and finds nothing either.
        {"parent missing", false, {"lookup x", "lookup x/y"}},
    };
    for (const AncestorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSite s;
        s.site.dir.MakeDir("here/x/y");
        s.site.Load();
        if (c.parentOnServer) {
            s.script->AddFolder("x");
            s.script->AddFolder("x/y");
            s.script->AddFile("x/y/f.txt", 9);
        }
        s.site.stack.Clear();
        (void)s.site.stack.Push(s.site.Node("x/y"), 0, OP_INFO);
        ASSERT_TRUE(s.site.runner->Run(s.site.Target(), 1).ok) << s.site.LogText();
        std::vector<std::string> calls = s.script->Calls();
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& call) {
                                       return call.rfind("connect", 0) == 0 || call == "handle closed";
                                   }),
                    calls.end());
        EXPECT_EQ(calls, c.calls);
        memofik* file = s.site.Node("x/y/f.txt");
        EXPECT_EQ(file != nullptr, c.parentOnServer);
        EXPECT_EQ((s.site.Node("x")->m_flags & NF_FAR) != 0, c.parentOnServer);
    }
}

TEST(RunControl, LinksAttributesAndVanishedPathsInTheListings) {
    ScriptedSite s;
    s.script->AddFolder("docs");
    s.script->AddLink("docs/latest", "real.html");
    s.script->AddFile("docs/real.html", 42);
    s.script->AddFile("docs/ro.txt", 7, FA_READONLY);
    s.site.Load();
    ASSERT_TRUE(s.site.ReadFarListing().ok) << s.site.LogText();

    // A link is held as a folder node until its target is looked up.
    auto* docs = dynamic_cast<memodir*>(s.site.Node("docs"));
    ASSERT_NE(docs, nullptr);
    memofik* link = s.site.Node("docs/latest");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->IsFolder());
    EXPECT_TRUE(link->m_flags & NF_LINK);
    EXPECT_EQ(link->m_linkTarget, "real.html");
    memofik* readOnly = s.site.Node("docs/ro.txt");
    ASSERT_NE(readOnly, nullptr);  // logged, and still in the tree
    const std::vector<std::string>& log = s.site.runner->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "attribut docs/ ro.txt"), log.end());

    // The target is a file, read from the link's own folder: a file node takes the path over.
    s.site.stack.Clear();
    (void)s.site.stack.Push(link, 0, OP_LINK_INFO);
    ASSERT_TRUE(s.site.runner->Run(s.site.Target(), 1).ok) << s.site.LogText();
    EXPECT_EQ(s.Count("lookup docs/real.html"), 1);
    memofik* file = nullptr;
    for (int i = 0; i < docs->ChildCount(); ++i) {
        memofik* child = docs->Child(i);
        if (child && child->m_path == "docs/latest" && !child->IsFolder()) file = child;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->m_flags & (NF_FAR | NF_LINK | NF_LINK_RESOLVED), NF_FAR | NF_LINK | NF_LINK_RESOLVED);
    EXPECT_EQ(file->m_sizeFar, 42);
    EXPECT_FALSE(link->m_flags & NF_FAR);

    // A path gone from the server is recorded as absent, dated now.
    s.script->entries.erase("docs/ro.txt");
    s.site.stack.Clear();
    (void)s.site.stack.Push(readOnly, 0, OP_INFO);
    const SiteTime before = static_cast<SiteTime>(std::time(nullptr));
    ASSERT_TRUE(s.site.runner->Run(s.site.Target(), 1).ok) << s.site.LogText();
    EXPECT_FALSE(readOnly->m_flags & NF_FAR);
    EXPECT_EQ(readOnly->m_sizeFar, 0);
    EXPECT_GE(readOnly->m_dateFar, before);
}

TEST(RunControl, ARootListingReachesEveryFolderOnceWithItsProgress) {
    EngineSite site;
    site.dir.Write("far/a/b/f.gif", "f");
    site.dir.MakeDir("far/c");
    site.Load();
    std::vector<std::int64_t> progress;
    site.runner->m_onStatus = [&](int kind, std::int64_t value) {
        if (kind == kStatusListProgress) progress.push_back(value);
    };
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    // (folders seen << 16) + folders listed, before each listing: root, c, a, a/b.
    EXPECT_EQ(progress, (std::vector<std::int64_t>{0, 2 * 65536 + 1, 2 * 65536 + 2, 3 * 65536 + 3}));
    EXPECT_NE(site.Node("a/b/f.gif"), nullptr);
}

TEST(RunControl, TheEnginesOwnPushesNeverOverrunTheStack) {
    EngineSite site;
    for (const char* name : {"f1", "f2", "f3", "f4", "f5", "f6"})
        site.dir.MakeDir(std::string("far/") + name);
    site.Load();
    site.stack = OperationStack(4);
    TransferResult result = site.ReadFarListing();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorCode, kErrorOperation);
    const std::vector<std::string>& log = site.runner->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), LoadText(kTextEngineStackFull)), log.end());
    EXPECT_LE(site.stack.Top(), 3);
}

// A response longer than the log area is cut there, never in the middle of a character.
TEST(RunControl, LongResponsesAreCutAtACharacterBoundary) {
    struct Recorder final : TransferSink {
        void OnConnecting() override {}
        void OnCopied(double, double) override {}
        void OnWorkerDone(int) override {}
        void OnStatus(int, std::int64_t) override {}
    } sink;
    std::string text;
    for (int i = 0; i < 600; ++i) text += "\xC3\xA9";  // 1,200 bytes of two-byte letters
    sink.PushResponse(text);
    std::string logged;
    ASSERT_TRUE(sink.PopResponse(logged));
    EXPECT_EQ(logged.size(), 1022u);
    EXPECT_EQ(logged, text.substr(0, 1022));
}

TEST(RunControl, AnonymousLogins) {
    EXPECT_TRUE(IsAnonymousLogin("ANONYMOUS"));
    EXPECT_TRUE(IsAnonymousLogin("me@Anonymous"));
    EXPECT_FALSE(IsAnonymousLogin("anonymous@site"));
    EXPECT_FALSE(IsAnonymousLogin("web"));
}

}  // namespace
}  // namespace orv
