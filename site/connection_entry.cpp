#include "connection_entry.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace orv {

namespace {

// The default password is set once by the user-interface thread at start-up but entries may be
// built elsewhere (the unattended run, tests), so reads and writes go through one lock.
std::mutex& DefaultPasswordLock() {
    static std::mutex lock;
    return lock;
}

std::string& DefaultPassword() {
    static std::string password;
    return password;
}

}  // namespace

ConnectionEntry::ConnectionEntry() : lastUpdate(static_cast<std::int64_t>(std::time(nullptr))) {
    std::lock_guard<std::mutex> guard(DefaultPasswordLock());
    password = DefaultPassword();
}

void ConnectionEntry::ResetEntry() {
    contentsKnown = 0;
    status = -1;
    tempFolder.clear();
    averageSpeed.clear();
    reserved.clear();
    totalTime = 0;
    totalBytes = 0;
}

void ConnectionEntry::SetDefaultPassword(std::string password) {
    std::lock_guard<std::mutex> guard(DefaultPasswordLock());
    DefaultPassword() = std::move(password);
}

std::string AccountOf(const std::string& login) {
    // Only the first '@' separates: many providers' account names are themselves "user@domain".
    const std::size_t at = login.find('@');
    return at == std::string::npos ? login : login.substr(at + 1);
}

}  // namespace orv
