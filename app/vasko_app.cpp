#include "vasko_app.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "connections_dlg.h"
#include "installation.h"
#include "language.h"
#include "main_frame.h"
#include "message_dlg.h"
#include "snapshot_checkpoint.h"
#include "splash_wnd.h"
#include "stop_signals.h"
#include "transfer_session.h"
#include "ui_host.h"
#include "vasko_doc.h"

namespace orv {

namespace {

CVaskoApp* g_app = nullptr;

// The message of a program that is not in a system folder at its first start: both languages,
// whatever the settings say (a fixed literal, not a numbered text).
const char* const kNotInSystemFolder =
    "install error : please don't move the exe : its place is in the folder .../0 0systeme/\n\n"
    "erreur d'installation : veuillez SVP ne pas déplacer l'exe : sa place est dans le répertoire "
    ".../0 0systeme/";

QString Text(int id) {
    return QString::fromStdString(LoadText(id));
}
QString Text(int id, const QString& argument) {
    return QString::fromStdString(FormatText(LoadText(id), argument.toStdString()));
}

void PrintLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

constexpr int kTextBadCommandLine = 3019;
constexpr int kTextTryHelp = 3020;
constexpr int kTextInstalledIn = 3004;
constexpr int kTextNotInstalled = 3006;
constexpr int kTextCannotOpen = 3009;
constexpr int kTextStopped = 3017;
constexpr int kTextSignal = 3034;
constexpr int kTextNoDisplay = 3035;
constexpr int kTextRunConflicts = 897;
constexpr int kTextRunFailed = 1990;
constexpr int kTextUsageFirst = 3030;
constexpr int kTextUsageLast = 3033;
constexpr int kTextRootMissing = 516;
// A modal dialog other than the transfer dialog left open this long in an unattended run
// would wait for a person: it is closed and the run ends.
constexpr int kStuckDialogMs = 30000;

}  // namespace

CVaskoApp::CVaskoApp() {
    g_app = this;
}

CVaskoApp::~CVaskoApp() {
    m_ownedFrame.reset();
    if (g_app == this) g_app = nullptr;
}

CVaskoApp* CVaskoApp::Instance() {
    return g_app;
}

CVaskoApp& App() {
    return *g_app;
}

// --- start-up and exit ---

int CVaskoApp::NoDisplay() {
    LoadSettings(m_settings);
    ApplyLanguage(m_settings);
    PrintLine(stderr, Text(kTextNoDisplay));
    return kExitUsage;
}

int CVaskoApp::Main(const QStringList& arguments, const QString& programPath) {
    LoadSettings(m_settings);
    ApplyLanguage(m_settings);
    const CommandLine line = ParseCommandLine(arguments);
    if (line.mode == CommandLine::Mode::Error) {
        PrintLine(stderr, Text(kTextBadCommandLine, line.error));
        PrintLine(stderr, Text(kTextTryHelp));
        return kExitUsage;
    }
    if (line.mode == CommandLine::Mode::Help) {
        for (int id = kTextUsageFirst; id <= kTextUsageLast; ++id) PrintLine(stdout, Text(id));
        return kExitOk;
    }
    if (InitInstance(line, programPath)) QApplication::exec();
    ExitInstance();
    return ExitStatus();
}

bool CVaskoApp::InitInstance(const CommandLine& line, const QString& programPath) {
    // Sockets: nothing to initialise here, but a write to a closed connection must not end the
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    m_argument = line.mode == CommandLine::Mode::Batch ? line.entry : QString();
    m_splashEnabled = line.mode == CommandLine::Mode::Interactive && line.splash;
    m_allowMassErase = line.allowMassErase;
    if (line.saveEveryMs >= 0) SnapshotCheckpoint::SetInterval(line.saveEveryMs);

    m_programPath = programPath;
    m_programRoot = RootFromProgramPath(programPath);
    const RootChoice choice = ChooseRoot(programPath, m_settings.racpseudoftp);
    m_installed = choice.installed;
    if (m_installed) m_settings.racpseudoftp = choice.root;
    const QString where = choice.root.isEmpty() ? QFileInfo(programPath).absolutePath() : choice.root;

    switch (line.mode) {
        case CommandLine::Mode::Install:
            if (m_installed) {
                PrintLine(stdout, Text(kTextInstalledIn, Root()));
                return false;
            }
            if (choice.root.isEmpty()) {
                PrintLine(stderr, QString::fromUtf8(kNotInSystemFolder));
                m_exitStatus = kExitNotInstalled;
                return false;
            }
            m_settings.racpseudoftp = choice.root;
            (void)InstallWithoutWindow();
            return false;
        case CommandLine::Mode::Todo:
            if (!m_installed) {
                PrintLine(stderr, Text(kTextNotInstalled, where));
                m_exitStatus = kExitNotInstalled;
                return false;
            }
            m_exitStatus = RunTodo(line.entry);
            m_dryRun = true;  // changes nothing, the settings included
            return false;
        case CommandLine::Mode::Batch:
            SetUnattended(true);
            if (!m_installed) {
                FailUnattended(kExitNotInstalled, Text(kTextNotInstalled, where));
                return false;
            }
            break;
        default:
            break;
    }

    m_ownedFrame = std::make_unique<CMainFrame>();
    m_mainFrame = m_ownedFrame.get();
    m_mainFrame->SetCommandHandler(kCommandSplash,
                                   [this] { (void)CSplashWnd::ShowSplash(m_mainFrame, kSplashCommandMs); });
    InstallDesktopCommands();
    StopSignals::Install(this);
    SetCommandMode(1);
    m_mainFrame->showMaximized();

    const bool firstStart = !m_installed;
    if (!m_installed) {
        if (choice.root.isEmpty()) {
            ShowMessage(QString::fromUtf8(kNotInSystemFolder), m_mainFrame);
            m_exitStatus = kExitNotInstalled;
            return false;
        }
        m_settings.racpseudoftp = choice.root;
        if (!RunInstallation()) return false;
    }
    if (m_unattended) {
        QTimer::singleShot(0, this, &CVaskoApp::RunBatch);
        return true;
    }
    if (m_splashEnabled) (void)CSplashWnd::ShowSplash(m_mainFrame, kSplashStartMs);
    // The tip of the day, then the gadget. The first start goes on to the manager instead.
    if (!firstStart && m_settings.shTip) ShowTipOfTheDay();
    if (m_settings.shGadg) m_gadgetHidden = m_mainFrame->CreateGadget() == nullptr;
    // Posted only now, so that no event loop of the start-up (the splash, a message) runs it
    // before the gadget exists: the manager then hides the gadget as it does for every dialog.
    if (m_managerAfterStart) QTimer::singleShot(0, this, [this] { (void)RunAppCommand(kCommandManager); });
    return true;
}

void CVaskoApp::ExitInstance() {
    CTransferSession::CloseAtExit();
    if (m_installed && !m_dryRun) (void)SaveSettings(m_settings);
}

// --- unattended policy ---

void CVaskoApp::SetUnattended(bool on) {
    if (on == m_unattended) return;
    m_unattended = on;
    if (!on) {
        qApp->removeEventFilter(this);
        delete m_stuckWatch;
        return;
    }
    qApp->installEventFilter(this);
    // A dialog that someone opens without asking Unattended() would wait for ever: after a while
    // it is closed as cancelled and the run ends. The transfer dialog is the one allowed to last.
    m_stuckWatch = new QTimer(this);
    connect(m_stuckWatch, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->inherits("orv::CTransferDlg")) {
            m_stuckDialog = nullptr;
            return;
        }
        if (modal != m_stuckDialog) {
            m_stuckDialog = modal;
            m_stuckSince.start();
        } else if (m_stuckSince.elapsed() > kStuckDialogMs) {
            FailUnattended(kExitTransferFailed, modal->windowTitle());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    m_stuckWatch->start(1000);
}

void CVaskoApp::FailUnattended(int exitStatus, const QString& text) {
    if (!text.isEmpty()) PrintLine(stderr, text);
    if (m_unattendedStatus == kExitOk) m_unattendedStatus = exitStatus;
}

int CVaskoApp::StatusOfText(int textId) {
    switch (textId) {
        case kTextEntryLocked:
            return kExitEntryLocked;
        case kTextNoSuchEntry:
        case kTextCannotOpen:
        case kTextInvalidSnapshot:
        case kTextRootMissing:
            return kExitEntryNotOpened;
        default:
            return kExitTransferFailed;
    }
}

void CVaskoApp::FailUnattendedText(int textId, const QString& text) {
    FailUnattended(StatusOfText(textId), text);
}

void CVaskoApp::NoteTransferResult(const TransferResult& result) {
    if (!m_unattended) return;
    if (!result.ok)
        // The last lines of the log may well read "closed the connection": the end is said.
        FailUnattended(kExitTransferFailed, Text(kTextRunFailed, m_argument));
    else if (result.conflicts > 0)
        FailUnattended(kExitConflicts, Text(kTextRunConflicts, QString::number(result.conflicts)));
}

bool CVaskoApp::eventFilter(QObject* watched, QEvent* event) {
    // Unattended: a message box that someone opens would wait for a person. Its text goes to
    // standard error, the box is closed at once and the run ends.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            FailUnattended(kExitTransferFailed, box->text());
            QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Cancel); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void CVaskoApp::OnStopSignal(int signalNumber) {
    if (m_stopSignal != 0) return;
    m_stopSignal = signalNumber;
    const QString name = signalNumber == SIGINT    ? QStringLiteral("SIGINT")
                         : signalNumber == SIGTERM ? QStringLiteral("SIGTERM")
                                                   : Text(kTextSignal);
    if (m_unattended) FailUnattended(kExitSignalBase + signalNumber, Text(kTextStopped, name));
    PressCancelOnModalDialogs();
    if (!m_unattended && m_mainFrame && !QApplication::activeModalWidget()) m_mainFrame->close();
}

void CVaskoApp::PressCancelOnModalDialogs() {
    // As a person would: Cancel on the dialog in front, again every half second, until no
    // dialog is left (a transfer dialog first stops its run, then closes on the next press).
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(500, this, &CVaskoApp::PressCancelOnModalDialogs);
    } else if (!m_unattended && m_mainFrame) {
        m_mainFrame->close();
    }
}

// --- folders, palette, toolbar, gadget ---

QString CVaskoApp::SystemFolder() const {
    return Root() + QStringLiteral("/0 0systeme");
}

QString CVaskoApp::DiscardFolder() const {
    return Root() + QStringLiteral("/0 Vovir-Uve");
}

QColor CVaskoApp::Colour(int index) const {
    const std::uint32_t bgr = m_settings.koul.at(static_cast<std::size_t>(index));
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QBrush CVaskoApp::Brush(int index) const {
    return QBrush(Colour(index));
}

void CVaskoApp::SetColour(int index, QColor colour) {
    m_settings.koul.at(static_cast<std::size_t>(index)) = static_cast<std::uint32_t>(colour.red()) |
                                                          (static_cast<std::uint32_t>(colour.green()) << 8) |
                                                          (static_cast<std::uint32_t>(colour.blue()) << 16);
    Q_EMIT PaletteChanged();
}

void CVaskoApp::SetCommandMode(int mode) {
    m_commandMode = mode;
    if (m_mainFrame) m_mainFrame->SetCommandMode(mode);
}

void CVaskoApp::HideGadgetForDialog() {
    if (m_settings.shGadg && m_gadget && m_gadget->isVisible()) {
        m_gadget->hide();
        if (m_mainFrame) m_mainFrame->setFocus();
        m_gadgetHidden = true;
        m_gadgetHiddenForDialog = true;
    } else if (!m_settings.shGadg && m_gadget) {
        if (m_mainFrame) m_mainFrame->DestroyGadget();
        m_gadget = nullptr;
        m_gadgetHidden = true;
    } else {
        m_gadgetHiddenForDialog = false;
    }
}

void CVaskoApp::RestoreGadgetAfterDialog() {
    if (!m_gadgetHiddenForDialog || CVaskoDoc::DocumentsOpen() > 0) return;
    if (m_settings.shGadg && m_gadget) {
        m_gadget->showNormal();
        if (m_mainFrame) m_mainFrame->setFocus();
        m_gadgetHidden = false;
    } else if (!m_settings.shGadg && m_gadget) {
        if (m_mainFrame) m_mainFrame->DestroyGadget();
        m_gadget = nullptr;
    }
}

void CVaskoApp::LaunchExplorer(const QString& folder) {
    (void)QProcess::startDetached(m_settings.explorLoc, {folder});
}

void CVaskoApp::LaunchBrowser(const QString& target) {
    (void)QProcess::startDetached(m_settings.explorInt, {target});
}

// --- language ---

void CVaskoApp::SwitchLanguage(Language language) {
    SetLanguageSettings(m_settings, language);
    ApplyLanguage(m_settings);
    m_recaptionNoEntryBar = true;
    m_recaptionEntryBar = true;
    // The main frame re-captions the bar it shows and clears that bar's flag.
    Q_EMIT LanguageSwitched();
}

}  // namespace orv
