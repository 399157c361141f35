// Which operations of a stack may be under way together, and when the snapshot is saved.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "operation_scheduler.h"
#include "snapshot_checkpoint.h"
#include "temp_dir.h"
#include "tree.h"

namespace orv {
namespace {

// Builds small operation stacks by hand and drives OperationScheduler on a single thread, with no
// server and no real transfer. A Fixture turns a list of Op into nodes and a stack, the scheduler
// takes leases off that stack, and the test plays the worker by calling Done with success or
// failure. What TryNext grants between two Done calls shows which operations may overlap. The last
// test adds a SnapshotCheckpoint to the same cycle.
struct Op {
    const char* path;
    std::int32_t code;
    std::int32_t side = SIDE_FAR;
};

struct Fixture {
    memodir root{8, nullptr, std::string(), NF_HERE | NF_FAR, 0, 0, 0.0, 0.0};
    // A deque keeps its elements in place as it grows at the end; the stack holds pointers to
    // these nodes, which a growing vector would leave dangling.
    std::deque<memofik> nodes;
    OperationStack stack;
    std::atomic<bool> stop{false};

    // `ops` in the order they come off the stack (the first is the top).
    explicit Fixture(const std::vector<Op>& ops) {
        // Each push lands on top, so going from last to first leaves the first entry of `ops` on
        // top.
        for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
            nodes.emplace_back(&root, it->path, NF_HERE, 0, 0, 0.0, 0.0);
            (void)stack.Push(&nodes.back(), it->side, it->code);
        }
    }
};

// Leases taken without any operation ending, by path.
std::vector<std::string> StartNow(OperationScheduler& ops, std::vector<OperationScheduler::Lease>* held = nullptr) {
    std::vector<std::string> paths;
    OperationScheduler::Lease lease;
    // Done is not called in this loop, so earlier leases stay under way and keep blocking what
    // depends on them; the loop ends at the first refusal.
    while (ops.TryNext(lease)) {
        paths.push_back(lease.op.node->m_path);
        if (held) held->push_back(lease);
    }
    return paths;
}

TEST(OperationScheduler, StartsTogetherOnlyWhatIsIndependent) {
    using V = std::vector<std::string>;
    // `together` lists the paths in the order they are leased. In the first case "a" starts, "a/x"
    // waits for it, "b" is passed forward and starts, "b/y" waits for "b": the result is a, b.
    const struct {
        const char* what;
        std::vector<Op> stack;
        V together;
    } cases[] = {
        {"a folder before its contents; a sibling folder goes ahead",
         {{"a", OP_CREATE_FOLDER}, {"a/x", OP_COPY_FILE}, {"b", OP_CREATE_FOLDER}, {"b/y", OP_COPY_FILE}},
         V{"a", "b"}},
        {"files of one folder upload together",
         {{"a/x", OP_COPY_FILE}, {"a/y", OP_COPY_FILE}, {"a/z", OP_ERASE_FILE}}, V{"a/x", "a/y", "a/z"}},
        {"contents erased before the folder goes",
         {{"a/x", OP_ERASE_FILE}, {"a/y", OP_ERASE_FILE}, {"a", OP_REMOVE_FOLDER}, {"c", OP_ERASE_FILE}},
         V{"a/x", "a/y", "c"}},
        {"letter case does not make two names independent",
         {{"Page.htm", OP_ERASE_FILE}, {"page.htm", OP_COPY_FILE}}, V{"Page.htm"}},
        {"a file erased, then a folder of its name",
         {{"x", OP_ERASE_FILE}, {"x", OP_CREATE_FOLDER}, {"y", OP_COPY_FILE}}, V{"x", "y"}},
        {"a download keeps its folder to itself",
         {{"a/x", OP_COPY_FILE, SIDE_HERE}, {"a/y", OP_COPY_FILE}, {"b/z", OP_COPY_FILE, SIDE_HERE}},
         V{"a/x", "b/z"}},
        {"nothing passes a rename, which waits for what is under way",
         {{"x", OP_COPY_FILE}, {"old", OP_RENAME}, {"new", 0}, {"y", OP_COPY_FILE}}, V{"x"}},
        {"a listing runs alone",
         {{"", OP_INFO}, {"x", OP_COPY_FILE}}, V{""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.stack);
        OperationScheduler ops(f.stack, f.root, nullptr, f.stop);
        EXPECT_EQ(StartNow(ops), c.together);
    }
}

TEST(OperationScheduler, WhatWaitedStartsWhenItsOperationEnds) {
    Fixture f({{"a", OP_CREATE_FOLDER}, {"a/x", OP_COPY_FILE}, {"old", OP_RENAME}, {"new", 0}});
    OperationScheduler ops(f.stack, f.root, nullptr, f.stop);
    std::vector<OperationScheduler::Lease> held;
    ASSERT_EQ(StartNow(ops, &held), std::vector<std::string>{"a"});
    ops.Done(held[0], true);
    // Emptied so that held[0] is the lease of the next round and not one already reported done.
    held.clear();
    ASSERT_EQ(StartNow(ops, &held), std::vector<std::string>{"a/x"});
    ops.Done(held[0], true);
    held.clear();
    ASSERT_EQ(StartNow(ops, &held), std::vector<std::string>{"old"});
    EXPECT_TRUE(held[0].alone);
    // A rename takes two stack entries but one lease: the entry below it, with code 0, comes along
    // as `second`, so "new" is not started by itself.
    EXPECT_EQ(held[0].second.node->m_path, "new");
    ops.Done(held[0], true);
    OperationScheduler::Lease none;
    EXPECT_FALSE(ops.Next(none));  // the stack is done
    EXPECT_TRUE(ops.Over());
}

TEST(OperationScheduler, AFailureOrAStopHaltsTheRest) {
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop);
        Fixture f({{"x", OP_COPY_FILE}, {"y", OP_COPY_FILE}, {"z", OP_COPY_FILE}});
        OperationScheduler ops(f.stack, f.root, nullptr, f.stop);
        OperationScheduler::Lease x;
        ASSERT_TRUE(ops.TryNext(x));
        // With the stop, x is still under way when Next is called; with the failure, it has ended.
        // Both must refuse y. The lease took x off the stack, so 3 - 1 = 2 entries remain.
        if (byStop)
            f.stop = true;
        else
            ops.Done(x, false);
        OperationScheduler::Lease next;
        EXPECT_FALSE(ops.Next(next));
        EXPECT_TRUE(ops.Halted());
        EXPECT_EQ(f.stack.Size(), 2u);  // y and z stay for the next attempt
    }
}

// Saved only with nothing under way, so a snapshot never holds half an operation.
TEST(OperationScheduler, TheSnapshotWaitsForEveryOperationUnderWay) {
    const int interval = SnapshotCheckpoint::Interval();
    // The interval is shared by all checkpoints, hence the restore at the end. At 0 a save is due
    // as soon as the first operation ends.
    SnapshotCheckpoint::SetInterval(0);
    test::TempDir dir;
    SnapshotCheckpoint checkpoint(dir / "plok");
    checkpoint.Start();
    Fixture f({{"x", OP_COPY_FILE}, {"y", OP_COPY_FILE}, {"z", OP_COPY_FILE}});
    OperationScheduler ops(f.stack, f.root, &checkpoint, f.stop);
    std::vector<OperationScheduler::Lease> held;
    OperationScheduler::Lease lease;
    ASSERT_TRUE(ops.TryNext(lease));
    held.push_back(lease);
    ASSERT_TRUE(ops.TryNext(lease));
    held.push_back(lease);
    ops.Done(held[0], true);
    EXPECT_EQ(checkpoint.Saves(), 0);
    EXPECT_FALSE(ops.TryNext(lease));  // a save is due: nothing starts before it
    // y was the last one under way, so this call makes the save itself, before it returns; z can
    // then start.
    ops.Done(held[1], true);
    EXPECT_EQ(checkpoint.Saves(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "plok"));
    EXPECT_TRUE(ops.TryNext(lease));
    SnapshotCheckpoint::SetInterval(interval);
}

}  // namespace
}  // namespace orv
