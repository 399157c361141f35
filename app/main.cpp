// Orvesta: the window, or with an entry name the unattended update of that entry.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "command_line.h"
#include "vasko_app.h"

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Without a window standard error is the run's log: Qt's own notes about the platform stay out
// of it, its errors do not.
void QuietQt(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    // A run without a window of its own works where there is no display (cron, ssh, a service);
    // the window there would only abort in the platform plugin, so it says what to do instead.
    const bool noWindow = orv::WantsNoWindow(argc, argv);
    const bool noDisplay = !HasDisplay() && !std::getenv("QT_QPA_PLATFORM");
    if (noDisplay) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (noWindow || noDisplay) qInstallMessageHandler(QuietQt);
    QApplication qapp(argc, argv);
    orv::CVaskoApp app;
    if (noDisplay && !noWindow) return app.NoDisplay();
    return app.Main(QCoreApplication::arguments().mid(1), QCoreApplication::applicationFilePath());
}
