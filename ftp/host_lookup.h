#pragma once
// Turning a server's host into socket addresses, within a time-out and a stop.
//
// The system resolver (getaddrinfo) can neither be interrupted nor given a time-out, and a
// resolver that hangs must not keep a worker from stopping. So a numeric host is converted on
// the spot, and a name is looked up on a helper thread that the caller waits for only as long as
// its time-out and its AbortSwitch allow. A lookup given up on runs to its end by itself: it owns
// everything it uses (its state is shared with the caller and freed by whichever lets go last),
// and what it finds then goes nowhere.
//
//   std::vector<SocketAddress> addresses;
//   if (!ResolveHost(api, "ftp.example.org", 21, 20000, abort.get(), &addresses, &err)) ...
//
// The SocketApi must outlive every lookup started through it, abandoned ones included: an
// abandoned lookup still calls its GetAddrInfo later. SocketApi::Posix() is never destroyed.

#include <string>
#include <vector>

#include "ftp_error.h"
#include "socket_io.h"

namespace orv {

// Lookups running at once, abandoned ones included; beyond that a name fails at once, so a
// resolver that never answers cannot pile up threads.
inline constexpr int kMaxRunningLookups = 8;

// Addresses of `host` (IPv4 and IPv6, in the resolver's order) with `port` set. Fails with
// FtpErrorKind::Timeout after `timeoutMs`, with Aborted as soon as `abort` (may be null) is
// aborted, and with Resolve when the name has no address.
[[nodiscard]] bool ResolveHost(SocketApi& api, const std::string& host, int port, int timeoutMs,
                               AbortSwitch* abort, std::vector<SocketAddress>* out, FtpError* err);

// Lookups on helper threads that have not ended yet (for the tests).
int RunningLookups();

}  // namespace orv
