#pragma once
// A loopback FTP relay that holds every byte for a fixed time in each direction, as a long link
// does, for the benchmarks. Control connections come to Port() and go on to the server; data
// connections are relayed with the same delay: a PASV or EPSV reply is rewritten to name a port
// of the relay that leads to the server's, a PORT or EPRT command to name one that leads to the
// client's. The connection handshakes themselves are not delayed. The command lines that pass
// are counted.
//
// IPv4 loopback only; a data port the relay opens waits 30 s for its one connection.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace orv::test {

class LatencyRelay {
public:
    // `oneWayMs`: the delay of each direction (half the round trip).
    LatencyRelay(int targetPort, int oneWayMs);
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay&) = delete;
    LatencyRelay& operator=(const LatencyRelay&) = delete;

    int Port() const { return m_port; }
    // Command lines sent by clients since the start or the last ResetCounts, all of them and by
    // verb (upper case).
    std::int64_t Commands() const;
    std::map<std::string, std::int64_t> CommandsByVerb() const;
    void ResetCounts();

private:
    enum class Kind { Control, Data };
    void AcceptLoop();
    // Relays one joined pair until both directions have ended; `client` is the side that
    // connected to the relay's port for control, the side that gets the data for data.
    void Pump(int client, int server, Kind kind);
    // A port of the relay whose one connection is joined to `targetPort`; 0 on failure.
    int OpenDataPort(int targetPort);
    std::string RewriteReply(const std::string& line);
    std::string RewriteCommand(const std::string& line);
    void Started();
    void Ended();

    int m_targetPort;
    int m_oneWayMs;
    int m_listen = -1;
    int m_port = 0;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_allEnded;
    int m_running = 0;  // threads still running
    std::int64_t m_commands = 0;
    std::map<std::string, std::int64_t> m_verbs;
};

}  // namespace orv::test
