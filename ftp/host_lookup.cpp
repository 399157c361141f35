/*
 * Resolves a host in two stages: first as a numeric address on the caller's thread, then, if it is
 * not one, as a name on a detached helper thread. Caller and helper share a reference-counted
 * record; the helper stores its result there and signals an eventfd, which the caller polls
 * together with the abort descriptor. A process-wide counter limits the helpers. It is raised
 * before a thread starts and must be lowered exactly once on each way out.
 */
#include "host_lookup.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

// Raised by ResolveHost, and lowered by RunLookup at its end or by ResolveHost when no thread
// could be started.
std::atomic<int> g_running{0};

// Rounds down to whole milliseconds, so less than 1 ms left counts as expired. The cap keeps a
// distant deadline within the int that poll() takes.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// getaddrinfo with `flags`, the results copied out; the resolver's return code.
int Addresses(SocketApi& api, const std::string& host, const std::string& service, int flags,
              std::vector<SocketAddress>* out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    const int rc = api.GetAddrInfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) return rc;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        // The length check keeps the memcpy below inside `storage`.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out->push_back(address);
    }
    ::freeaddrinfo(list);
    return 0;
}

// The second attempt is made only for codes that may come from the address filter. Others, such as
// a temporary failure, are returned at once, since asking again would only double the wait.
int NameAddresses(SocketApi& api, const std::string& host, const std::string& service,
                  std::vector<SocketAddress>* out) {
    const int rc = Addresses(api, host, service, AI_ADDRCONFIG | AI_NUMERICSERV, out);
    if (rc != EAI_NONAME && rc != EAI_ADDRFAMILY && rc != EAI_FAIL) return rc;
    // AI_ADDRCONFIG hides loopback-only families on hosts without other addresses.
    out->clear();
    return Addresses(api, host, service, AI_NUMERICSERV, out);
}

// One lookup on a helper thread, shared by that thread and the caller waiting for it.
struct Lookup {
    Lookup() : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Lookup() {
        if (wakeFd >= 0) ::close(wakeFd);
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    const int wakeFd;  // readable once done
    std::mutex mutex;
    bool done = false;
    int rc = 0;
    std::vector<SocketAddress> addresses;
};

// Takes host and service by value, because the caller may have returned long before the lookup
// ends. Its own reference to `lookup` keeps the mutex and the eventfd valid until then.
void RunLookup(SocketApi* api, std::string host, std::string service, std::shared_ptr<Lookup> lookup) {
    (void)pthread_setname_np(pthread_self(), "orv-resolve");
    std::vector<SocketAddress> found;
    const int rc = NameAddresses(*api, host, service, &found);
    {
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->rc = rc;
        lookup->addresses = std::move(found);
        lookup->done = true;
    }
    const std::uint64_t one = 1;
    // Written only after the result is stored and the mutex released, so a caller woken by it
    // finds the result complete.
    [[maybe_unused]] const ssize_t n = ::write(lookup->wakeFd, &one, sizeof one);
    g_running.fetch_sub(1, std::memory_order_acq_rel);
}

// Waits for the lookup: 1 done, 0 time-out or abort (err set), -1 failure (err set).
int WaitFor(SocketApi& api, const Lookup& lookup, Clock::time_point deadline, AbortSwitch* abort,
            FtpError* err) {
    for (;;) {
        if (abort && abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted"), 0;
        // poll() skips a negative descriptor and leaves its revents at 0, so without an abort
        // switch only the lookup is watched.
        pollfd fds[2] = {{lookup.wakeFd, POLLIN, 0}, {abort ? abort->WakeFd() : -1, POLLIN, 0}};
        const int rc = api.Poll(fds, 2, RemainingMs(deadline));
        // An interrupted poll is no failure: it falls through to the deadline check, and the loop
        // polls again with the time that is left.
        if (rc < 0 && errno != EINTR) return Fail(err, FtpErrorKind::System, std::strerror(errno)), -1;
        // Tested before the result, so an abort wins even when the lookup finished at the same
        // moment.
        if (abort && abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted"), 0;
        if (rc > 0 && fds[0].revents != 0) return 1;
        if (RemainingMs(deadline) == 0) return Fail(err, FtpErrorKind::Timeout, "name lookup timed out"), 0;
    }
}

}  // namespace

int RunningLookups() {
    return g_running.load(std::memory_order_acquire);
}

bool ResolveHost(SocketApi& api, const std::string& host, int port, int timeoutMs, AbortSwitch* abort,
                 std::vector<SocketAddress>* out, FtpError* err) {
    out->clear();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string service = std::to_string(port);
    if (abort && abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted");

    // A numeric address never reaches a name server.
    int rc = Addresses(api, host, service, AI_NUMERICHOST | AI_NUMERICSERV, out);
    // With AI_NUMERICHOST this code means that the text is not a numeric address. Success and
    // other errors skip the helper and go straight to the checks at the end.
    if (rc == EAI_NONAME) {
        // fetch_add returns the value before the addition: the eighth lookup sees 7 and goes
        // ahead, a ninth sees 8, takes its count back and fails.
        if (g_running.fetch_add(1, std::memory_order_acq_rel) >= kMaxRunningLookups) {
            g_running.fetch_sub(1, std::memory_order_acq_rel);
            return Fail(err, FtpErrorKind::Resolve, host + ": the name resolver does not answer");
        }
        auto lookup = std::make_shared<Lookup>();
        if (lookup->wakeFd < 0) {
            g_running.fetch_sub(1, std::memory_order_acq_rel);
            return Fail(err, FtpErrorKind::System, std::string("eventfd: ") + std::strerror(errno));
        }
        try {
            // The thread gets copies of the strings and of the shared pointer, but only the
            // address of `api`.
            std::thread(RunLookup, &api, host, service, lookup).detach();
        } catch (const std::system_error& e) {
            // No thread was started, so nobody else would lower the count.
            g_running.fetch_sub(1, std::memory_order_acq_rel);
            return Fail(err, FtpErrorKind::System, e.what());
        }
        // On a time-out or abort only this side's reference is dropped; the helper goes on and
        // keeps its place in the count until it ends.
        if (WaitFor(api, *lookup, deadline, abort, err) != 1) return false;
        std::lock_guard<std::mutex> lock(lookup->mutex);
        rc = lookup->rc;
        *out = std::move(lookup->addresses);
    }
    if (rc != 0) return Fail(err, FtpErrorKind::Resolve, host + ": " + ::gai_strerror(rc));
    // The resolver can succeed and still leave nothing here, because Addresses drops families
    // other than IPv4 and IPv6.
    if (out->empty()) return Fail(err, FtpErrorKind::Resolve, host + ": no address");
    return true;
}

}  // namespace orv
