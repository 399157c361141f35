/*
 * Turns a caught signal into an ordinary call on the application: OnSignal puts one byte into a
 * pipe, and the notifier made by Install reads it back.
 */
#include "stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "vasko_app.h"

namespace orv {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnSignal(int number) {
    // write() may change errno under the code the signal broke into, so it is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void StopSignals::Install(CVaskoApp* app) {
    if (g_pipe[0] >= 0) return;
    // Both ends are non-blocking, so the read loop below ends on an empty pipe.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) app->OnStopSignal(byte);
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the next signal of the kind is not caught, so a second Ctrl+C ends at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace orv
