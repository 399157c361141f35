#pragma once
// A loopback TCP relay between a client and a server, to cut or freeze a real connection.
// Each accepted connection is joined to a new connection to the target port; bytes from the
// server are forwarded until the server-to-client count reaches the freeze or cut limit: then
// the relay stops forwarding (freeze: both sockets stay open and silent) or closes both (cut).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::test {

class TcpRelay {
public:
    static constexpr std::int64_t kNever = INT64_MAX;

    explicit TcpRelay(int targetPort);
    ~TcpRelay();

    int Port() const { return m_port; }
    // Limits on the bytes from the server, counted over all connections from now on.
    void FreezeAfter(std::int64_t bytes) { m_freezeAt = m_fromServer.load() + bytes; }
    void CutAfter(std::int64_t bytes) { m_cutAt = m_fromServer.load() + bytes; }
    // Closes every connection open now, even one the server is silent on (a control
    // connection during a transfer); later connections pass again.
    void CutNow();
    // Closes only the connection accepted last that is still open (one of several clients).
    void CutNewest();
    // Connections open now.
    int Live();

private:
    void AcceptLoop();
    void Pump(int client, int server);

    int m_targetPort;
    int m_listen = -1;
    int m_port = 0;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<std::int64_t> m_fromServer{0};
    std::atomic<std::int64_t> m_freezeAt{kNever};
    std::atomic<std::int64_t> m_cutAt{kNever};
    std::thread m_acceptThread;
    std::vector<std::thread> m_pumps;
    std::mutex m_liveMutex;
    std::vector<int> m_live;  // sockets of the pumps still running
};

}  // namespace orv::test
