/*
 * Tests the lock that keeps two writers off one entry, first through EntryLock itself and then
 * through CVaskoDoc. Acquire locks a file named after the snapshot, answers Held, Busy or
 * Unavailable, and on Busy can tell the holder's process number. The cases cover two objects in
 * one process, a lock taken by bare flock, a child that is killed, and a program started while the
 * lock is held. The last test opens several documents on one entry and follows who is refused, and
 * when.
 */
#include "entry_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "parameters_file.h"
#include "temp_dir.h"
#include "texts.h"
#include "vasko_doc.h"

extern char** environ;

namespace orv {
namespace {

// A child process that takes the lock and then waits to be killed.
pid_t HoldInChild(const std::string& snapshot) {
    // The pipe carries one byte from the child once its Acquire has returned. The parent's read
    // waits for it, so the child already holds the lock when its number is returned.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The lock lives in the child and is still held while it pauses, so killing the child ends
        // it without running a destructor.
        EntryLock lock;
        const char byte = lock.Acquire(snapshot) == LockResult::Held ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return byte == 'y' ? pid : -1;
}

TEST(EntryLock, OneHolderAtATimeAndTheSecondKnowsWho) {
    test::TempDir dir;
    const std::string plok = dir / "plok";
    EntryLock first, second;
    ASSERT_EQ(first.Acquire(plok), LockResult::Held);
    std::string holder;
    // Both objects are in the same process, so the lock has to exclude by object and not merely by
    // process.
    EXPECT_EQ(second.Acquire(plok, &holder), LockResult::Busy);
    EXPECT_EQ(holder, std::to_string(::getpid()));
    first.Release();
    EXPECT_EQ(second.Acquire(plok), LockResult::Held);
    // The folder does not exist, so no lock file can be made there; that is reported differently
    // from a lock someone holds.
    EXPECT_EQ(EntryLock().Acquire(dir / "missing/plok"), LockResult::Unavailable);
}

// A released lock names nobody: a later holder that writes no number (flock(1) in a script)
// must not be taken for the process that held it before.
TEST(EntryLock, AReleasedLockNamesNobody) {
    test::TempDir dir;
    const std::string plok = dir / "plok";
    {
        // The inner scope releases the lock by destruction, without a call to Release.
        EntryLock probe;
        ASSERT_EQ(probe.Acquire(plok), LockResult::Held);
    }
    // Opened without O_CREAT, so the test also relies on the lock file staying on disk after the
    // release.
    const int fd = ::open((dir / "plok.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The starting text makes it visible that Acquire empties the name and does not just leave it
    // alone.
    std::string holder = "unset";
    EXPECT_EQ(EntryLock().Acquire(plok, &holder), LockResult::Busy);
    EXPECT_EQ(holder, "");
    ::close(fd);
}

// A holder killed without a chance to clean up leaves no lock behind.
TEST(EntryLock, AKilledHolderLeavesNothingStale) {
    test::TempDir dir;
    const std::string plok = dir / "plok";
    const pid_t child = HoldInChild(plok);
    ASSERT_GT(child, 0);
    std::string holder;
    EntryLock lock;
    EXPECT_EQ(lock.Acquire(plok, &holder), LockResult::Busy);
    EXPECT_EQ(holder, std::to_string(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // kill only sends the signal. Waiting for the child first ensures that its descriptors are
    // closed, and with them the lock, before the same object tries again.
    EXPECT_EQ(lock.Acquire(plok), LockResult::Held);
}

// A program started while the lock is held (the file explorer) must not keep it.
TEST(EntryLock, ProgramsStartedMeanwhileDoNotInheritIt) {
    test::TempDir dir;
    const std::string plok = dir / "plok";
    EntryLock lock;
    ASSERT_EQ(lock.Acquire(plok), LockResult::Held);
    pid_t sleeper = 0;
    char sleep[] = "sleep", seconds[] = "5";
    char* argv[] = {sleep, seconds, nullptr};
    // The sleeper outlasts the check below. Had it inherited the descriptor, closing ours would
    // not free the lock, because both would refer to the same open file.
    ASSERT_EQ(::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
    lock.Release();
    EXPECT_EQ(EntryLock().Acquire(plok), LockResult::Held);
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

// Keeps the message numbers of both kinds in one list, so its size counts the refusals shown.
// Transfers succeed at once without doing anything.
class Recorder : public UiHost {
public:
    void showMessage(int textId) override { messages.push_back(textId); }
    void showMessageFormat(int textId, std::string_view argument) override {
        messages.push_back(textId);
        arguments.emplace_back(argument);
    }
    void busyText(std::string_view) override {}
    TransferResult runTransfers(CVaskoDoc&, int) override {
        TransferResult done;
        done.ok = true;
        return done;
    }
    std::vector<int> messages;
    std::vector<std::string> arguments;
};

TEST(EntryLock, ASecondDocumentOfTheEntryIsRefusedUntilTheFirstCloses) {
    SetLanguage(Language::English);
    test::TempDir dir;
    dir.MakeDir("root/0 0systeme");
    dir.MakeDir("root/e");
    dir.Write("site/a.htm", "a");
    ConnectionEntry entry;
    entry.name = "e";
    entry.serverUrl = "ftp.example.org";
    entry.login = "me";
    entry.localFolder = dir / "site";
    ASSERT_TRUE(SaveParameters(entry, dir / "root"));
    const std::string plok = dir / "root/e/plok";

    Recorder host;
    auto first = std::make_unique<CVaskoDoc>(host, dir / "root", "e", plok);
    ASSERT_TRUE(first->OnOpenDocument());
    {
        CVaskoDoc second(host, dir / "root", "e", plok);
        EXPECT_FALSE(second.OnOpenDocument());
        EXPECT_EQ(host.messages, std::vector<int>{kTextEntryLocked});
        EXPECT_EQ(host.arguments, std::vector<std::string>{std::to_string(::getpid())});
    }
    // A reader (the dry run) opens beside the writer, and never writes.
    CVaskoDoc reader(host, dir / "root", "e", plok);
    // Set before opening, since opening is when a document would otherwise try to take the lock.
    reader.SetReadOnly(true);
    EXPECT_TRUE(reader.OnOpenDocument());
    EXPECT_FALSE(reader.Save());

    // The reader stays open while the third document opens, which shows that a reader does not
    // hold the entry.
    first.reset();
    CVaskoDoc third(host, dir / "root", "e", plok);
    EXPECT_TRUE(third.OnOpenDocument());
    // Still the one message from the second document: neither the reader nor the third was
    // refused.
    EXPECT_EQ(host.messages.size(), 1u);
}

}  // namespace
}  // namespace orv
