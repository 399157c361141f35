#pragma once
// A small FTP server on 127.0.0.1 that plays a script, for the behaviours a real server does not
// show on demand (a reply that quotes the password, a data connection that stops reading, a
// stranger knocking on the active-mode port). It serves one session at a time until destroyed.
//
// The test's handler sees every command line first and returns true when it answered it; the
// rest get the plain answers below (USER 331, PASS 230, FEAT 211, TYPE/PORT/EPRT 200, EPSV 229
// with a passive listener, ABOR 225, NOOP 200, QUIT 221, anything else 502).

#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orv::test {

class ScriptedFtpServer {
public:
    struct Session {
        int control = -1;
        int passiveListener = -1;    // set by EPSV; the handler may take it over
        sockaddr_in activeTarget{};  // the address of the last PORT command
        bool haveActive = false;
        // Receive buffer asked for on the passive listener (0: the system's), so that the
        // client's data really waits when the script stops reading.
        int receiveBuffer = 0;

        void Say(const std::string& line) const;
        // Accepts the client's passive data connection (-1 when there is none).
        int AcceptPassive();
    };
    // `line` without its CR LF; `verb` its first word in capitals.
    using Handler = std::function<bool(Session& session, const std::string& verb, const std::string& line)>;

    explicit ScriptedFtpServer(Handler handler, int receiveBuffer = 0);
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    int Port() const { return m_port; }
    // The first line of each later session ("220 scripted" unless set).
    void SetGreeting(std::string line);

private:
    void Serve();
    void RunSession(int control);

    Handler m_handler;
    int m_receiveBuffer;
    std::mutex m_greetingMutex;
    std::string m_greeting = "220 scripted";
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_control{-1};
    std::thread m_thread;
};

// Closes a socket with a reset, as a server whose connection is cut.
void ResetSocket(int fd);

}  // namespace orv::test
