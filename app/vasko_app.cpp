#include "vasko_app.h"

#include <QProcess>
#include <cstdio>

#include "main_frame.h"

namespace orv {

namespace {
CVaskoApp* g_app = nullptr;
}

CVaskoApp::CVaskoApp() { g_app = this; }

CVaskoApp::~CVaskoApp() {
    if (g_app == this) g_app = nullptr;
}

CVaskoApp* CVaskoApp::Instance() { return g_app; }

CVaskoApp& App() { return *g_app; }

void CVaskoApp::FailUnattended(int exitStatus, const QString& text) {
    if (!text.isEmpty()) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (m_unattendedStatus == kExitOk) m_unattendedStatus = exitStatus;
}

QString CVaskoApp::SystemFolder() const { return Root() + QStringLiteral("/0 0systeme"); }

QString CVaskoApp::DiscardFolder() const { return Root() + QStringLiteral("/0 Vovir-Uve"); }

QColor CVaskoApp::Colour(int index) const {
    const std::uint32_t bgr = m_settings.koul.at(static_cast<std::size_t>(index));
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QBrush CVaskoApp::Brush(int index) const { return QBrush(Colour(index)); }

void CVaskoApp::SetColour(int index, QColor colour) {
    m_settings.koul.at(static_cast<std::size_t>(index)) =
        static_cast<std::uint32_t>(colour.red()) | (static_cast<std::uint32_t>(colour.green()) << 8) |
        (static_cast<std::uint32_t>(colour.blue()) << 16);
}

void CVaskoApp::SetCommandMode(int mode) {
    m_commandMode = mode;
    if (m_mainFrame) m_mainFrame->SetCommandMode(mode);
}

void CVaskoApp::HideGadgetForDialog() {}

void CVaskoApp::RestoreGadgetAfterDialog() {}

void CVaskoApp::LaunchExplorer(const QString& folder) {
    QProcess::startDetached(m_settings.explorLoc, {folder});
}

void CVaskoApp::LaunchBrowser(const QString& target) {
    QProcess::startDetached(m_settings.explorInt, {target});
}

}  // namespace orv
