#pragma once
// The application object of Orvesta: the settings as members, the palette, the application root,
// the toolbar state, the unattended-run policy, and the application-level commands.
//
// One instance per process, created by main() (or by a test) after the QApplication and
// reached through App(). User-interface thread only.

#include <QBrush>
#include <QColor>
#include <QObject>
#include <QString>
#include <array>
#include <memory>

#include "app_settings.h"

namespace orv {

class CMainFrame;

// Exit statuses of the program (the unattended run documents them in --help).
inline constexpr int kExitOk = 0;
inline constexpr int kExitTransferFailed = 1;
inline constexpr int kExitEntryNotOpened = 2;
inline constexpr int kExitUsage = 3;

class CVaskoApp : public QObject {
    Q_OBJECT
public:
    CVaskoApp();
    ~CVaskoApp() override;
    static CVaskoApp* Instance();

    AppSettings m_settings;
    QString m_argument;  // the entry named on the command line; empty for an interactive start

    // True for an unattended run: nothing may wait for a person. A dialog that would open writes
    // its text to standard error instead, gives its non-waiting answer (Cancel / No) and calls
    // FailUnattended, which ends the run with `exitStatus`.
    bool Unattended() const { return m_unattended; }
    void SetUnattended(bool on) { m_unattended = on; }
    void FailUnattended(int exitStatus, const QString& text);
    int UnattendedStatus() const { return m_unattendedStatus; }

    // The application root (the racpseudoftp setting) and the folders below it.
    QString Root() const { return m_settings.racpseudoftp; }
    QString SystemFolder() const;   // <root>/0 0systeme
    QString DiscardFolder() const;  // <root>/0 Vovir-Uve

    // Palette colour and brush `index` (0..11).
    QColor Colour(int index) const;
    QBrush Brush(int index) const;
    void SetColour(int index, QColor colour);

    CMainFrame* MainFrame() const { return m_mainFrame; }
    void SetMainFrame(CMainFrame* frame) { m_mainFrame = frame; }
    // Rebuilds the toolbar and menus for a command mode (1 when no document is open).
    void SetCommandMode(int mode);
    int CommandMode() const { return m_commandMode; }

    // Gadget window around an application command's modal dialog.
    void HideGadgetForDialog();
    void RestoreGadgetAfterDialog();

    // Started detached, without a shell.
    void LaunchExplorer(const QString& folder);
    void LaunchBrowser(const QString& target);

private:
    bool m_unattended = false;
    int m_unattendedStatus = kExitOk;
    CMainFrame* m_mainFrame = nullptr;
    int m_commandMode = 1;
};

CVaskoApp& App();

}  // namespace orv
