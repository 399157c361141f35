#pragma once
// One writer per entry. A document that may write an entry's snapshot holds an advisory lock on
// "<entry folder>/plok.lock", so that a cron run and an open window never both write it.
//
// The lock is flock(2) on an open file description: the system drops it however the holder ends
// (exit, SIGKILL, crash), so a stale lock file never blocks anyone; the file itself stays. The
// holder writes its process id into the file so that a second opener can say who holds it. The
// descriptor is close-on-exec: a program started from Orvesta never inherits the lock.

#include <string>

namespace orv {

inline constexpr const char* kEntryLockName = "plok.lock";

enum class LockResult {
    Held,         // this object holds the lock now
    Busy,         // another holder (another process, or another document here) has it
    Unavailable,  // the lock file cannot be made (a missing or read-only entry folder)
};

class EntryLock {
public:
    EntryLock() = default;
    ~EntryLock() { Release(); }
    EntryLock(const EntryLock&) = delete;
    EntryLock& operator=(const EntryLock&) = delete;

    // Takes the lock of the folder that holds `snapshotPath`, without waiting. On Busy,
    // `holder` (when given) receives what the holder wrote: its process id, or empty.
    LockResult Acquire(const std::string& snapshotPath, std::string* holder = nullptr);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace orv
