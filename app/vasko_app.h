#pragma once
// The application object of Orvesta: the settings as members, the palette, the application root,
// the toolbar and gadget state, the start-up and exit, the language switch, the unattended-run
// policy, and the application-level commands.
//
// One instance per process, created by main() (or by a test) after the QApplication and
// reached through App(). User-interface thread only.

#include <QBrush>
#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "app_settings.h"
#include "command_line.h"
#include "texts.h"

namespace orv {

class CMainFrame;
struct EraseCheck;
struct TransferResult;

// Exit statuses of the program (the unattended run documents them in --help).
inline constexpr int kExitOk = 0;
inline constexpr int kExitTransferFailed = 1;
inline constexpr int kExitEntryNotOpened = 2;
inline constexpr int kExitUsage = 3;
inline constexpr int kExitEntryLocked = 4;
inline constexpr int kExitMassEraseRefused = 5;
inline constexpr int kExitNotInstalled = 6;
// The run ended with server files left alone because someone else had changed them.
inline constexpr int kExitConflicts = 7;
// A run stopped by a signal ends with 128 + the signal's number, as a shell reports it.
inline constexpr int kExitSignalBase = 128;

// Application commands.
inline constexpr int kCommandManager = 57601;
inline constexpr int kCommandReopenEntry = 733;
inline constexpr int kCommandToolbarSize = 1224;
inline constexpr int kCommandExplorer = 578;
inline constexpr int kCommandEntriesPage = 579;
inline constexpr int kCommandHelp = 57670;
inline constexpr int kCommandExit = 57665;
inline constexpr int kCommandImportInfos = 776;
inline constexpr int kCommandUpdateAll = 1011;
inline constexpr int kCommandSplash = 32835;

// "There is no entry named %s."
inline constexpr int kTextNoSuchEntry = 3007;

class CVaskoApp : public QObject {
    Q_OBJECT
public:
    CVaskoApp();
    ~CVaskoApp() override;
    static CVaskoApp* Instance();

    // The whole life of the program: start-up, the window or the unattended run, exit. Returns
    // the exit status. `programPath` is the program file (its folder gives the root).
    int Main(const QStringList& arguments, const QString& programPath);
    // The window was asked for where there is no display: says what to do instead.
    int NoDisplay();
    // Start-up in its fixed order; false ends the program with ExitStatus().
    bool InitInstance(const CommandLine& commandLine, const QString& programPath);
    void ExitInstance();
    int ExitStatus() const { return m_unattended ? m_unattendedStatus : m_exitStatus; }

    AppSettings m_settings;
    QString m_argument;  // the entry named on the command line; empty for an interactive start
    bool m_splashEnabled = false;

    // True for an unattended run: nothing may wait for a person. A dialog that would open writes
    // its text to standard error instead, gives its non-waiting answer (Cancel / No) and calls
    // FailUnattended, which ends the run with `exitStatus`. The first failure's status stays.
    bool Unattended() const { return m_unattended; }
    void SetUnattended(bool on);
    void FailUnattended(int exitStatus, const QString& text);
    // The same for a numbered message: its status follows from what the text says.
    void FailUnattendedText(int textId, const QString& text);
    static int StatusOfText(int textId);
    int UnattendedStatus() const { return m_unattendedStatus; }
    // After every transfer dialog: a run that did not end well fails the unattended run.
    void NoteTransferResult(const TransferResult& result);
    // The mass-erase guard: may this update erase what `check` says? Unattended: only with
    // --allow-mass-erase (else the text goes to standard error, status 5); in the window: the
    // typed confirmation of the word "ERASE".
    bool ConfirmMassErase(const EraseCheck& check, const QString& localFolder, QWidget* parent);
    bool AllowMassErase() const { return m_allowMassErase; }
    void SetAllowMassErase(bool on) { m_allowMassErase = on; }
    // A SIGINT or SIGTERM arrived (0 = none): the run is being stopped as Cancel stops it.
    int StopSignal() const { return m_stopSignal; }
    void OnStopSignal(int signalNumber);

    // The application root (the racpseudoftp setting) and the folders below it.
    QString Root() const { return m_settings.racpseudoftp; }
    QString SystemFolder() const;   // <root>/0 0systeme
    QString DiscardFolder() const;  // <root>/0 Vovir-Uve
    // The drive letters of local emulation (settings section "Drives").
    DriveMap Drives() const { return LoadDrives(); }

    // Palette colour and brush `index` (0..11).
    QColor Colour(int index) const;
    QBrush Brush(int index) const;
    // Sets palette colour `index`; PaletteChanged() lets open windows take it.
    void SetColour(int index, QColor colour);

    CMainFrame* MainFrame() const { return m_mainFrame; }
    void SetMainFrame(CMainFrame* frame) { m_mainFrame = frame; }
    // Rebuilds the toolbar and menus for a command mode (1 when no document is open).
    void SetCommandMode(int mode);
    int CommandMode() const { return m_commandMode; }
    // The toolbar size built last (the wanted one is m_settings.barre); the frame keeps it.
    int m_toolbarSizeBuilt = -1;
    // The local folder of the active entry, kept by the comparison view (explorer command).
    QString m_activeLocalFolder;

    // Gadget window around an application command's modal dialog.
    void HideGadgetForDialog();
    void RestoreGadgetAfterDialog();
    // The gadget window the main frame made (null when there is none).
    void SetGadget(QWidget* gadget) { m_gadget = gadget; }
    QWidget* Gadget() const { return m_gadget; }
    bool GadgetHidden() const { return m_gadgetHidden; }

    // Started detached, without a shell.
    void LaunchExplorer(const QString& folder);
    void LaunchBrowser(const QString& target);

    // Application commands: 57601, 733, 1224, 578, 579, 57670. False for any other command.
    bool RunAppCommand(int command);
    // The tip of the day (560), options (1223), about (57664) and uninstall (32858) commands,
    // registered with the main frame (desktop_commands.cpp).
    void InstallDesktopCommands();
    // The tip dialog at start-up (ShTip on, interactive).
    void ShowTipOfTheDay();
    // The options dialog changed ShGadg: the gadget is made (hidden while the dialog is up) or
    // destroyed, and RestoreGadgetAfterDialog applies the new state.
    void GadgetOptionChanged();
    // 57601 / 733: the connection manager, then the chosen entry's document. True when an entry
    // was opened.
    bool OpenThroughManager(bool reopen);
    // Help for a context number (0x20000 + a dialog's resource or the main window's set).
    void ShowHelp(int contextNumber);
    static QString HelpTopic(int contextNumber);
    QString HelpPage(const QString& topic) const;

    // The language switch of the installation and options dialogs: settings, texts, the date
    // locale, Qt's translations, and the menus re-captioned (the bar not shown is flagged and
    // re-captioned when it is shown next). Then LanguageSwitched() lets open windows re-text.
    void SwitchLanguage(Language language);
    // The two re-captioning flags: a bar that still needs its captions in the current language.
    bool m_recaptionNoEntryBar = false;
    bool m_recaptionEntryBar = false;

Q_SIGNALS:
    void LanguageSwitched();
    void PaletteChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // First start: the installation dialog (or --install); false when the program must end.
    bool RunInstallation();
    bool InstallWithoutWindow();
    // The program group in the desktop's menu; the messages of what failed.
    QStringList MakeProgramGroup() const;
    int RunTodo(const QString& entry);
    void StartBatch();
    void RunBatch();
    void PressCancelOnModalDialogs();

    bool m_unattended = false;
    int m_unattendedStatus = kExitOk;
    int m_exitStatus = kExitOk;
    bool m_allowMassErase = false;
    int m_stopSignal = 0;
    bool m_installed = false;
    // The first start goes on to the manager once start-up is over (set by the installation).
    bool m_managerAfterStart = false;
    bool m_dryRun = false;
    QString m_programRoot;  // the root the program file sits in (empty outside a system folder)
    QString m_programPath;
    CMainFrame* m_mainFrame = nullptr;
    std::unique_ptr<CMainFrame> m_ownedFrame;
    QPointer<QWidget> m_gadget;
    QPointer<QTimer> m_stuckWatch;
    QPointer<QWidget> m_stuckDialog;
    QElapsedTimer m_stuckSince;
    bool m_gadgetHidden = true;
    bool m_gadgetHiddenForDialog = false;
    int m_commandMode = 1;
};

CVaskoApp& App();

}  // namespace orv
