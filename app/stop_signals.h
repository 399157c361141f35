#pragma once
// SIGINT and SIGTERM stop Orvesta as a person would: the handler only writes the signal's number
// to a pipe (all a handler may safely do); the user-interface thread reads it through a socket
// notifier, which fires inside whatever event loop runs (a modal dialog's included), and calls
// CVaskoApp::OnStopSignal. A second signal of the same kind ends the program at once.

class QObject;

namespace orv {

class CVaskoApp;

class StopSignals {
public:
    // Once per process, on the user-interface thread.
    static void Install(CVaskoApp* app);
};

}  // namespace orv
