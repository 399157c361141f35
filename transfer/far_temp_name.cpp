/*
 * Makes names for temporary files and later judges whether a file with such a name was left
 * behind. A name carries process number, counter and machine hash, for example 4711-0-0a1b2c3d
 * between prefix and suffix. Names of this process stay in a locked set from NewFarTemporaryName
 * until ReleaseFarTemporary. IsFarLeftover parses a name and picks its test by the writer: age,
 * process check or that set.
 */
#include "far_temp_name.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>

namespace orv {

namespace {

constexpr std::string_view kPrefix = ".orvesta-";
constexpr std::string_view kSuffix = ".tmp";

std::mutex g_liveMutex;
std::set<std::string>& LiveNames() {
    static std::set<std::string> names;
    return names;
}

// FNV-1a of the machine's name: the same on every run of this machine, short in a file name.
std::uint32_t HostTag() {
    static const std::uint32_t tag = [] {
        char name[HOST_NAME_MAX + 1] = {};
        // The zeroed buffer's last byte is not offered to the call, so a cut name still ends in
        // zero. On failure the hash is that of an empty name.
        if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
        std::uint32_t hash = 2166136261u;
        for (const char* p = name; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
        return hash;
    }();
    return tag;
}

// Removes the leading digits from text and gives their value; false for none or for more than 18.
// Eighteen digits stay below 10^18, so value cannot overflow.
bool TakeDecimal(std::string_view& text, std::uint64_t& value) {
    std::size_t i = 0;
    value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (i >= 18) return false;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    text.remove_prefix(i);
    return i > 0;
}

bool TakeHex8(std::string_view& text, std::uint32_t& value) {
    if (text.size() < 8) return false;
    value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = text[i];
        // Only lower-case letters pass, matching what Hex8 writes.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    text.remove_prefix(8);
    return true;
}

std::string Hex8(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return out;
}

bool WriterHasEnded(std::uint64_t pid) {
    if (pid > static_cast<std::uint64_t>(INT_MAX)) return true;  // no process has such a number
    // Signal 0 is not delivered; it only tests for the process. Other errors, such as EPERM for
    // another user's process, do not prove that it ended. A number since reused also counts as
    // running.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string NewFarTemporaryName() {
    static std::atomic<std::uint64_t> counter{0};
    std::string name = std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                       "-" + Hex8(HostTag()) + std::string(kSuffix);
    // The name is recorded before the caller has it, so IsFarLeftover cannot take a file just
    // created under it for a leftover.
    std::lock_guard<std::mutex> lock(g_liveMutex);
    LiveNames().insert(name);
    return name;
}

void ReleaseFarTemporary(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    LiveNames().erase(name);
}

bool ParseFarTemporaryName(std::string_view name, FarTemporaryParts& out) {
    if (!name.starts_with(kPrefix)) return false;
    name.remove_prefix(kPrefix.size());
    if (!TakeDecimal(name, out.pid) || !name.starts_with('-')) return false;
    name.remove_prefix(1);
    if (!TakeDecimal(name, out.counter) || !name.starts_with('-')) return false;
    name.remove_prefix(1);
    // Process number 0 is refused because kill would take it as the caller's own process group.
    return TakeHex8(name, out.host) && name == kSuffix && out.pid != 0;
}

bool IsFarLeftover(std::string_view name, std::int64_t listedUtc, std::int64_t nowUtc) {
    FarTemporaryParts parts;
    if (!ParseFarTemporaryName(name, parts)) return false;
    // The machine is compared first, since a process number can be checked only on the machine
    // that gave it.
    if (parts.host != HostTag()) return nowUtc - listedUtc > kForeignLeftoverAge;
    if (parts.pid != static_cast<std::uint64_t>(::getpid())) return WriterHasEnded(parts.pid);
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return LiveNames().count(std::string(name)) == 0;
}

}  // namespace orv
