// The first start of the program as a new user meets it: the installation dialog, the example
// entry opened through the connection manager, its files to send, one update that puts them
// across; the cancelled installation; the program outside a system folder; the language switch;
// the settings written at exit.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "app_fixture.h"
#include "app_settings.h"
#include "command_table.h"
#include "confirm_word_dlg.h"
#include "connections_dlg.h"
#include "dialog_driver.h"
#include "entry_lock.h"
#include "example_entry.h"
#include "install_dlg.h"
#include "installation.h"
#include "main_frame.h"
#include "message_dlg.h"
#include "splash_wnd.h"
#include "temp_dir.h"
#include "tree.h"
#include "vasko_app.h"
#include "vasko_doc.h"
#include "vasko_view.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

// An application root as the install step lays it out (the program file itself is not needed:
// start-up only reads its path).
struct InstalledFiles {
    // The system folder has to exist before the copies go into it, as copy_file makes no
    // directories. The recursive copies create the example and us folders themselves.
    InstalledFiles() {
        const fs::path system = fs::path(dir.Path()) / "0 0systeme";
        fs::create_directories(system);
        fs::copy_file(fs::path(ORV_SOURCE_DIR) / "res/system/plok", system / "plok");
        fs::copy(fs::path(ORV_SOURCE_DIR) / "res/example", system / "example", fs::copy_options::recursive);
        fs::copy(fs::path(ORV_SOURCE_DIR) / "res/system/us", system / "us", fs::copy_options::recursive);
    }
    // The temporary folder is the application root. The program's path lies two levels below it,
    // so start-up can find the root from that path: for Root()/0 0systeme/Orvesta it must arrive
    // at Root().
    QString Root() const { return QString::fromStdString(dir.Path()); }
    QString Program() const { return Root() + QStringLiteral("/0 0systeme/Orvesta"); }
    // Members are constructed before the constructor body runs, so the body above can already use
    // this folder although it is declared last.
    test::TempDir dir;
};

// Empties the program's settings file for this user. The first sync writes the emptied store out,
// and the program's own store is then synced too, so that a later LoadSettings does not work from
// values of an earlier test.
void ClearSettings() {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenhold"),
                    QStringLiteral("Orvesta"));
    store.clear();
    store.sync();
    (void)SettingsStore::Sync();
}

// Runs the event loop until `done` or a few seconds have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    // The condition is asked at least once, even with a time of 0, and then again after each wait
    // of 10 ms. It must therefore be repeatable without side effects. qWait processes events, so
    // queued calls and timers get their turn meanwhile.
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QTest::qWait(10);
    // Asked once more after the loop, so a condition that came true during the last wait still
    // counts as success.
    return done();
}

// Gives the titles of the menu bar's entries in their order, leaving out actions that open no
// menu. The texts keep their mnemonic sign, hence "&File" and not "File" in the comparisons.
QStringList MenuTitles(CMainFrame& frame) {
    QStringList titles;
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu()) titles << a->text();
    return titles;
}

}  // namespace

// Qt Test runs each private slot as a test, except init and the slots ending in _data, which
// prepare tests. Dialogs run inside the call that opens them, so a test registers what the driver
// has to do with a dialog before it makes that call, and the handlers put what they saw into local
// variables to be compared afterwards.
class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and again before each row of a data-driven one. The settings
    // and the language outlive a single test, so without this the French of one test would turn up
    // in the texts of the next.
    void init() {
        ClearSettings();
        SetLanguage(Language::English);
    }

    void firstStartInstallsAndTheExampleIsUpdatedInOneGo() {
        // Declared before the application, so it is destroyed after it: the files are there as
        // long as the application is.
        InstalledFiles files;
        CVaskoApp app;
        // init has just cleared the settings, so this loads plain defaults, and start-up has no
        // earlier installation to go by.
        LoadSettings(app.m_settings);
        test::DialogDriver driver;
        bool offered = false;
        QString rootShown, explorerShown;
        // The expectations are registered in the order in which start-up brings the dialogs up:
        // the installation, its announcement, then the connection manager.
        driver.Expect<CInstallDlg>([&](CInstallDlg& dialog) {
            rootShown = static_cast<QLineEdit*>(dialog.Control(kInstallRootEdit))->text();
            explorerShown = static_cast<QLineEdit*>(dialog.Control(kInstallExplorerEdit))->text();
            auto* example = static_cast<QCheckBox*>(dialog.Control(kInstallExampleBox));
            // isVisibleTo asks whether the box would show along with the dialog, so the answer
            // does not depend on the dialog being on the screen at this moment.
            offered = example->isVisibleTo(&dialog) && example->isChecked();
            dialog.accept();
        });
        QString announced;
        driver.Expect<CMessageDlg>([&](CMessageDlg& box) {
            announced = box.Text();
            box.accept();
        });
        QString selected;
        driver.Expect<CConnectionsDlg>([&](CConnectionsDlg& manager) {
            // With no current entry the name stays empty, and the comparison further down fails
            // instead of the handler crashing on a null pointer.
            if (manager.Current()) selected = QString::fromStdString(manager.Current()->name);
            manager.OnOk();
        });
        QVERIFY(app.InitInstance(CommandLine{}, files.Program()));
        QCOMPARE(rootShown, files.Root());
        QCOMPARE(explorerShown, QStringLiteral("xdg-open"));
        QVERIFY(offered);
        QVERIFY(announced.startsWith(QStringLiteral("Click OK\nI'm creating the Vasko menu group")));
        QVERIFY(IsInstalledRoot(files.Root()));
        // The program group: the program in the desktop's menu.
        bool inMenu = false;
        // XDG_DATA_HOME must be set for the test run. If it were empty the path would become
        // /applications, and the directory iterator throws when a folder does not exist.
        const fs::path menu = qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/applications";
        // The menu files are searched by content, so the test does not depend on their names: one
        // file that mentions the program's full path is enough.
        for (const auto& e : fs::directory_iterator(menu))
            inMenu |= test::ReadFileText(e.path().string()).find(files.Program().toStdString()) !=
                      std::string::npos;
        QVERIFY(inMenu);
        QCOMPARE(app.Root(), files.Root());

        // The manager comes next, on the example entry; OK opens it.
        CMainFrame& frame = *app.MainFrame();
        // The manager is opened from a queued call, so InitInstance has returned before it
        // appears. Only the event loop run here lets it come up and open the entry, and "selected"
        // is filled during this wait.
        QVERIFY(WaitFor([&] { return frame.ActiveView() != nullptr; }));
        QCOMPARE(selected, QStringLiteral("X.example"));
        // The gadget stays away from an open entry, as after any manager.
        QVERIFY(!app.Gadget() || !app.Gadget()->isVisible());
        // This reference holds only until the refresh further down, which replaces the document.
        CVaskoDoc& doc = frame.ActiveView()->Document();
        QCOMPARE(QString::fromStdString(doc.Entry().localFolder),
                 files.Root() + QStringLiteral("/0 example/local"));
        for (const char* path :
             {"index.html", "about.html", "style.css", "news/index.html", "images/logo.svg"}) {
            // The pointer is checked before its state is read, and the path is given as the
            // message so that a failure names the file that was not found.
            memofik* node = doc.Root()->FindByPath(path);
            QVERIFY2(node, path);
            // Files not yet sent stand at ST_EXPORT. The same index.html is expected at ST_FILE_OK
            // once the update has run.
            QCOMPARE(node->State(), ST_EXPORT);
        }

        // One update, confirmed with the typed word, puts them across.
        driver.Expect<CConfirmWordDlg>([](CConfirmWordDlg& confirm) {
            confirm.TypedEdit()->setText(QStringLiteral("UPLOAD"));
            confirm.accept();
        });
        QVERIFY(frame.RunCommand(kCommandUpdateAll));
        QVERIFY(driver.Done());
        // The example's server side is a folder below the same temporary root, so the result of
        // the upload can be checked as plain files.
        const fs::path server = files.dir.Path() + std::string("/0 example/server/example");
        for (const char* path :
             {"index.html", "about.html", "style.css", "news/index.html", "images/logo.svg"})
            QVERIFY2(fs::is_regular_file(server / path), path);
        QCOMPARE(doc.Root()->FindByPath("index.html")->State(), ST_FILE_OK);

        // The disk of the local folder goes away: the next update would empty the site. It asks
        // for the erase word, and a wrong one erases nothing.
        const fs::path local = files.dir.Path() + std::string("/0 example/local");
        // Renaming makes the local folder vanish under its known path while the server keeps its
        // copies. To the program this looks as if each local file had been deleted.
        fs::rename(local, files.dir.Path() + std::string("/0 example/unplugged"));
        const int before = doc.m_number;  // the refresh closes this document and opens another
        QVERIFY(frame.RunCommand(cmd::kRefresh));
        // Between the closing of the old document and the opening of the new one there may be no
        // active view, so the view is tested before its number. A changed number shows that the
        // new document is there.
        QVERIFY(
            WaitFor([&] { return frame.ActiveView() && frame.ActiveView()->Document().m_number != before; }));
        QString guard;
        // The order matters: the wrong word comes first, while there is still something on the
        // server to keep. "erase" in small letters must be refused, as the word is compared with
        // its case; "ERASE" then goes through.
        for (const char* typed : {"erase", "ERASE"}) {
            // Two dialogs of the same type follow each other: first the ordinary upload
            // confirmation, then the one that guards the erasing. The first expectation answers
            // the first of them, so the two must not be swapped.
            driver.Expect<CConfirmWordDlg>([](CConfirmWordDlg& confirm) {
                confirm.TypedEdit()->setText(QStringLiteral("UPLOAD"));
                confirm.accept();
            });
            driver.Expect<CConfirmWordDlg>([&guard, typed](CConfirmWordDlg& confirm) {
                // Keeps the text of the second dialog, which must name the missing local folder
                // and end with the word to type.
                guard = confirm.findChild<QPlainTextEdit*>()->toPlainText();
                confirm.TypedEdit()->setText(QString::fromLatin1(typed));
                confirm.accept();
            });
            QVERIFY(frame.RunCommand(kCommandUpdateAll));
            QVERIFY(driver.Done());
            QVERIFY(guard.contains(QString::fromStdString(local.string())));
            QVERIFY(guard.endsWith(QStringLiteral("(ERASE)")));
            // For "erase" strcmp gives 0, so the right side is true and the file must still exist.
            // For "ERASE" it is false and the file must be gone.
            QCOMPARE(fs::exists(server / "index.html"), std::strcmp(typed, "erase") == 0);
        }
        app.ExitInstance();
    }

    // Rejecting the dialog makes InitInstance return false after a message, and the root must stay
    // as it was: not marked as installed and without an example entry.
    void cancelledInstallationEndsTheProgram() {
        InstalledFiles files;
        CVaskoApp app;
        LoadSettings(app.m_settings);
        test::DialogDriver driver;
        driver.Expect<CInstallDlg>([](CInstallDlg& dialog) { dialog.reject(); });
        QString message;
        driver.Expect<CMessageDlg>([&](CMessageDlg& box) {
            message = box.Text();
            box.accept();
        });
        QVERIFY(!app.InitInstance(CommandLine{}, files.Program()));
        // LoadText gives the text in the current language, which init has set to English, so both
        // sides are in the same language.
        QCOMPARE(message, QString::fromStdString(LoadText(760)));
        QVERIFY(!IsInstalledRoot(files.Root()));
        QVERIFY(!fs::exists(files.dir.Path() + std::string("/X.example")));
    }

    // A system folder that cannot be written: the dialog says so and offers another root.
    void anUnwritableRootAsksForAnother() {
        // The first tree only supplies a parent for a bad root; the second is a complete one that
        // the dialog can accept in its place.
        InstalledFiles files, other;
        CVaskoApp app;
        test::DialogDriver driver;
        QString message;
        driver.Expect<CMessageDlg>([&](CMessageDlg& box) {
            message = box.Text();
            box.accept();
        });
        // Nothing creates this folder, so the first accept cannot succeed with it.
        app.m_settings.racpseudoftp = files.Root() + QStringLiteral("/nowhere");
        CInstallDlg dialog;
        // Takes the place of the folder picker and answers at once with the good root, so no file
        // dialog waits for a user. Its two arguments do not matter here.
        dialog.m_pickFolder = [&](const QString&, const QString&) { return other.Root(); };
        dialog.accept();
        QCOMPARE(message, QString::fromStdString(LoadText(746)));
        QCOMPARE(dialog.RootField(), other.Root());
        // Rejected is 0, which is also the result of a dialog that has not been finished. After
        // the first accept the dialog has only taken over the new root; the second accept ends it
        // and stores that root in the settings.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(app.m_settings.racpseudoftp, other.Root());
    }

    // The parent folder here is bin and not 0 0systeme, so no root can be taken from the path.
    // InitInstance fails with its own exit status, and a single message carries both the English
    // and the French text.
    void aProgramOutsideASystemFolderSaysSoInBothLanguages() {
        test::TempDir elsewhere;
        CVaskoApp app;
        test::DialogDriver driver;
        QString message;
        driver.Expect<CMessageDlg>([&](CMessageDlg& box) {
            message = box.Text();
            box.accept();
        });
        QVERIFY(!app.InitInstance(CommandLine{}, QString::fromStdString(elsewhere / "bin/Orvesta")));
        QCOMPARE(app.ExitStatus(), kExitNotInstalled);
        QVERIFY(message.contains(QStringLiteral("please don't move the exe")));
        QVERIFY(message.contains(QString::fromUtf8("veuillez SVP ne pas déplacer l'exe")));
    }

    // The French button of the installation dialog: settings, texts, the dialog, the menus and
    // Qt's own texts follow at once; 633 is said in the new language.
    void languageSwitchRetextsEverything() {
        InstalledFiles files;
        CVaskoApp app;
        app.m_settings.racpseudoftp = files.Root();
        CMainFrame frame;
        // The application gets a pointer to a frame that lives on this test's stack, so it must be
        // taken back before the test ends.
        app.SetMainFrame(&frame);
        QCOMPARE(MenuTitles(frame).first(), QStringLiteral("&File"));
        CInstallDlg dialog(&frame);
        test::DialogDriver driver;
        QString message;
        driver.Expect<CMessageDlg>([&](CMessageDlg& box) {
            message = box.Text();
            box.accept();
        });
        // click() runs the connected code before it returns, message box included. The settings
        // and the dialog's texts can therefore be compared straight away.
        static_cast<QPushButton*>(dialog.Control(kInstallFrenchButton))->click();
        QCOMPARE(message, QString::fromUtf8(
                              "voilà, c'est en français, indépendamment de la langue d'installation de Win"));
        QCOMPARE(app.m_settings.langue, kLanguageFrench);
        QCOMPARE(app.m_settings.patois, QStringLiteral("fra"));
        QCOMPARE(app.m_settings.menum, kMenuNoEntryFrench);
        QCOMPARE(app.m_settings.menuc, kMenuEntryFrench);
        QCOMPARE(dialog.windowTitle(), QString::fromStdString(LoadText(242)));
        QCOMPARE(static_cast<QLabel*>(dialog.Control(1110))->text(),
                 QString::fromUtf8("dossier système FTP"));
        QCOMPARE(static_cast<QPushButton*>(dialog.Control(2))->text(), QStringLiteral("Abandon"));
        // The menu bar is the one part that is waited for: its new titles may need the event loop
        // to run first.
        QVERIFY(WaitFor([&] { return MenuTitles(frame).first() == QStringLiteral("&Fichier"); }));
        // Qt's own texts (file dialog, standard buttons) come from Qt's French translations.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
        // A default-constructed QLocale is the application's default locale, so this checks that
        // the switch changes that as well as the translations.
        QCOMPARE(QLocale().language(), QLocale::French);

        driver.Expect<CMessageDlg>([&](CMessageDlg& box) {
            message = box.Text();
            box.accept();
        });
        static_cast<QPushButton*>(dialog.Control(kInstallEnglishButton))->click();
        QCOMPARE(message, QStringLiteral("OK for english !"));
        // translate gives back its source text when no translator knows it, so "Cancel" shows that
        // the French translations no longer apply.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        QVERIFY(WaitFor([&] { return MenuTitles(frame).first() == QStringLiteral("&File"); }));
        // The frame was declared after the application and so is destroyed before it. Without this
        // line the application would be left with a pointer to a dead frame.
        app.SetMainFrame(nullptr);
    }

    // The splash window goes at the first key, and the key goes no further.
    void splashTakesTheFirstKey() {
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        CSplashWnd* splash = CSplashWnd::ShowSplash(&edit, 60000);
        QVERIFY(splash && splash->isVisible());
        QCOMPARE(CSplashWnd::ShowSplash(&edit, 60000), splash);  // one at a time
        // The key is sent to the edit field, yet the field must stay empty: the splash takes it on
        // the way and closes. Once Current() is null, the next key has to arrive as usual, which
        // gives "b".
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(edit.text().isEmpty());
        QVERIFY(WaitFor([] { return CSplashWnd::Current() == nullptr; }));
        QTest::keyClick(&edit, Qt::Key_B);
        QCOMPARE(edit.text(), QStringLiteral("b"));
        // The second argument scales the picture: at 2.0 its width and height are both twice those
        // at 1.0.
        QCOMPARE(CSplashWnd::Picture(1, 2.0).size(), CSplashWnd::Picture(0, 1.0).size() * 2);
    }

    // A dialog that comes up while the splash is there (the manager of the first start, opened
    // from a queued call; or one run by events processed while the splash is being shown) gets
    // its first click, and nothing is left pointing at a splash that went away.
    void splashLetsADialogHaveItsFirstClick() {
        QFETCH(bool, duringShow);
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        int clicks = 0;
        // Runs a modal dialog whose only way to a counted click is one real mouse click on its
        // button. It is a lambda so that it can run either after ShowSplash or from inside it.
        auto runDialog = [&] {
            QDialog dialog(&owner);
            auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
            connect(button, &QPushButton::clicked, &dialog, [&] {
                ++clicks;
                dialog.accept();
            });
            // exec() blocks, so the click is set up beforehand and arrives from the dialog's own
            // event loop. Both timers are tied to objects of the dialog and do not fire once it is
            // gone. If the click is lost, the second timer ends the dialog and clicks stays 0, so
            // the test fails instead of hanging.
            QTimer::singleShot(50, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
            QTimer::singleShot(1500, &dialog, &QDialog::reject);  // a swallowed click ends here
            (void)dialog.exec();
        };
        // Filters the events of the whole application to catch the moment the splash receives its
        // show event, and starts the dialog right there, while ShowSplash has not yet returned.
        struct OnShow : QObject {
            std::function<void()> run;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Show && qobject_cast<CSplashWnd*>(watched) && run) {
                    // The function is taken out of "run" before it is called. The dialog's nested
                    // event loop sends its events through this same filter, and a second show
                    // event must not start a second dialog.
                    auto once = std::exchange(run, nullptr);
                    once();
                }
                // The event is only watched: with false it goes on to the splash, which still gets
                // shown.
                return false;
            }
        } onShow;
        if (duringShow) {
            onShow.run = runDialog;
            qApp->installEventFilter(&onShow);
        }
        (void)CSplashWnd::ShowSplash(&owner, 60000);
        // Done in both rows, as removing a filter that was not installed does nothing. After this
        // the filter no longer sees the events of the dialog or of the rest of the test.
        qApp->removeEventFilter(&onShow);
        if (!duringShow) runDialog();
        QCOMPARE(clicks, 1);
        QTest::keyClick(&owner, Qt::Key_Escape);  // takes away a splash still up
        QVERIFY(WaitFor([] { return CSplashWnd::Current() == nullptr; }));
    }
    // Qt Test finds the rows by the _data ending of the name and runs the test once for each.
    void splashLetsADialogHaveItsFirstClick_data() {
        QTest::addColumn<bool>("duringShow");
        QTest::newRow("dialog after the splash") << false;
        QTest::newRow("dialog while it is shown") << true;
    }

    // Explorer, entries page and help start their program directly: a path with blanks arrives
    // as one argument, as no shell splits it.
    void commandsStartTheirProgramsWithoutAShell() {
        test::TempDir dir;
        const QString root = QString::fromStdString(dir / "my sites");
        const QString record = QString::fromStdString(dir / "args");
        const QString recorder = QString::fromStdString(dir / "recorder");
        {
            std::ofstream script(recorder.toStdString());
            // The script writes each argument on a line of its own, so a path split at its blank
            // would show up as several lines. It writes to a temporary name and renames it at the
            // end; the record thus appears complete, and a test that waits for it to exist cannot
            // read half of it.
            script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.toStdString() << ".tmp'\nmv '"
                   << record.toStdString() << ".tmp' '" << record.toStdString() << "'\n";
        }
        // The file is started directly as a program, so it needs the right to be executed.
        fs::permissions(recorder.toStdString(), fs::perms::owner_all);
        CVaskoApp app;
        app.m_settings.racpseudoftp = root;
        // Both program settings point to the recorder, so it is started whichever of the two a
        // command uses.
        app.m_settings.explorLoc = recorder;
        app.m_settings.explorInt = recorder;
        const struct {
            int command;
            QString expected;
        } cases[] = {
            {kCommandExplorer, root},
            {kCommandEntriesPage, root + QStringLiteral("/0 0systeme/entrees.html")},
            {kCommandHelp,
             QStringLiteral("file://") + root + QStringLiteral("/0 0systeme/us/orvplokdoc/index.html")},
        };
        for (const auto& c : cases) {
            // The record of the previous case must go first, or the wait below would end at once
            // on the old file.
            QFile::remove(record);
            QVERIFY(app.RunAppCommand(c.command));
            QVERIFY(WaitFor([&] { return QFile::exists(record); }));
            // The one newline at the end comes from the script's printf, so an exact match proves
            // that a single argument arrived.
            QCOMPARE(QString::fromStdString(test::ReadFileText(record.toStdString())), c.expected + u'\n');
        }
        // Help numbers are a dialog's number plus 0x20000: 131072 + 207 = 131279 leads to
        // id_newftp. Number 101 leads to the general index page.
        QCOMPARE(CVaskoApp::HelpTopic(0x20000 + 207), QStringLiteral("id_newftp"));
        QCOMPARE(CVaskoApp::HelpTopic(0x20000 + 102), QStringLiteral("id_barres"));
        QCOMPARE(CVaskoApp::HelpTopic(0x20000 + 242), QStringLiteral("id_install"));
        QCOMPARE(CVaskoApp::HelpTopic(0x20000 + 101), QStringLiteral("index"));
    }

    // An entry that a cron run holds: the manager says so when asked to open it.
    void anEntryHeldElsewhereIsNamedNotOpened() {
        InstalledFiles files;
        CVaskoApp app;
        app.m_settings.racpseudoftp = files.Root();
        ExampleEntry example;
        // Fills in "example", whose name is then set as the current entry so that the manager has
        // it to open.
        QVERIFY(CreateExampleEntry(files.Root(), ExampleSampleFolder(files.Root(), {}), example, nullptr));
        app.m_settings.dossNom = example.name;
        QProcess holder;  // another program holding the entry's lock, as a cron run does
        // flock keeps the lock on plok.lock for as long as the command it was given runs, here a
        // sleep of 30 seconds, which is longer than the waits of this test.
        holder.start(QStringLiteral("flock"), {files.Root() + u'/' + example.name + QStringLiteral("/plok.lock"),
                                               QStringLiteral("sleep"), QStringLiteral("30")});
        QVERIFY(holder.waitForStarted());
        // waitForStarted only says that flock is running, not that it has the lock already. The
        // test therefore probes with a new EntryLock each round until the answer is Busy. Acquire
        // is given the path of plok, while the lock file itself is plok.lock.
        QVERIFY(WaitFor([&] {
            EntryLock probe;
            return probe.Acquire((files.Root() + u'/' + example.name + QStringLiteral("/plok")).toStdString()) ==
                   LockResult::Busy;
        }));
        CConnectionsDlg manager;
        test::DialogDriver driver;
        QString message;
        driver.Expect<CMessageDlg>([&](CMessageDlg& box) {
            message = box.Text();
            box.accept();
        });
        manager.OnOk();
        QVERIFY(message.startsWith(QStringLiteral("This entry is already open in another Orvesta")));
        QCOMPARE(manager.result(), int(QDialog::Rejected));
        // The holder is ended and waited for, so that the QProcess object is not destroyed while
        // its program still runs.
        holder.kill();
        holder.waitForFinished();
    }

    // The mode travels as an int, so the enum needs no meta-type of its own. The rows cover pairs
    // that are easily confused: WPIT only suppresses the splash, while wpit is taken as an entry's
    // name; after "--" even "-odd" is an entry and not an option.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("splash");
        using M = CommandLine::Mode;
        QTest::newRow("nothing") << QStringList{} << int(M::Interactive) << QString() << true;
        QTest::newRow("WPIT: no splash")
            << QStringList{QStringLiteral("WPIT")} << int(M::Interactive) << QString() << false;
        QTest::newRow("wpit is an entry")
            << QStringList{QStringLiteral("wpit")} << int(M::Batch) << QStringLiteral("wpit") << true;
        QTest::newRow("entry") << QStringList{QStringLiteral("ftp.a.b")} << int(M::Batch)
                               << QStringLiteral("ftp.a.b") << true;
        QTest::newRow("entry after --") << QStringList{QStringLiteral("--"), QStringLiteral("-odd")}
                                        << int(M::Batch) << QStringLiteral("-odd") << true;
        QTest::newRow("dry run") << QStringList{QStringLiteral("--todo"), QStringLiteral("e")} << int(M::Todo)
                                 << QStringLiteral("e") << true;
        QTest::newRow("install") << QStringList{QStringLiteral("--install")} << int(M::Install) << QString()
                                 << true;
        // --install stands alone: an entry beside it is an error, and neither of the two is
        // carried out.
        QTest::newRow("install and more") << QStringList{QStringLiteral("--install"), QStringLiteral("e")}
                                          << int(M::Error) << QString() << true;
        QTest::newRow("save every, no value")
            << QStringList{QStringLiteral("e"), QStringLiteral("--save-every")} << int(M::Error) << QString()
            << true;
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(QString, entry);
        QFETCH(bool, splash);
        const CommandLine line = ParseCommandLine(arguments);
        QCOMPARE(int(line.mode), mode);
        // For a faulty command line only the presence of an error text is checked; the entry and
        // splash columns of those rows are not compared.
        if (line.mode == CommandLine::Mode::Error) {
            QVERIFY(!line.error.isEmpty());
            return;
        }
        QCOMPARE(line.entry, entry);
        QCOMPARE(line.splash, splash);
    }

    // Every setting is read with its default, and written back whole at exit.
    void settingsRoundTrip() {
        // init has cleared the store, so each value read here is the default that LoadSettings
        // supplies for an absent key.
        AppSettings defaults;
        LoadSettings(defaults);
        QCOMPARE(defaults.langue, kLanguageEnglish);
        QCOMPARE(defaults.menum, 101);
        QCOMPARE(defaults.menuc, 99);
        QCOMPARE(defaults.patois, QStringLiteral("us"));
        QCOMPARE(defaults.koul[0], 11927008u);
        QCOMPARE(defaults.titr[4], 0);
        QCOMPARE(defaults.explorLoc, QStringLiteral("xdg-open"));

        AppSettings changed;
        changed.langue = kLanguageFrench;
        changed.patois = QStringLiteral("fra");
        changed.dossNom = QStringLiteral("a.b");
        // The last elements of the arrays are changed: index 5 of 6, 8 of 9 and 11 of 12. A loop
        // that stopped one short when saving or loading would lose just these.
        changed.titre[5] = 7;
        changed.titr[8] = 9;
        changed.largtr = 300;
        changed.shGadg = 0;
        changed.hManage = 1;
        changed.barre = 0;
        changed.koul[11] = 0x123456;
        changed.racpseudoftp = QStringLiteral("/srv/sites");
        QVERIFY(SaveSettings(changed));
        // Looks the values up by key through a separate QSettings. An array element is stored
        // under the array's name with its index appended, such as titr8 or koul11.
        QSettings file(SettingsStore::FileName(), QSettings::IniFormat);
        QCOMPARE(file.value(QStringLiteral("MEMO/titr8")).toInt(), 9);
        QCOMPARE(file.value(QStringLiteral("MEMO/koul11")).toInt(), 0x123456);
        // childGroups answers relative to the current group, so it has to be asked before
        // beginGroup.
        QCOMPARE(file.childGroups(), QStringList{QStringLiteral("MEMO")});
        file.beginGroup(QStringLiteral("MEMO"));
        // The terms add up to 41 keys, the arrays counting one key per element. A setting that is
        // added or dropped changes this sum.
        QCOMPARE(file.childKeys().size(), 4 + 1 + 6 + 1 + 9 + 4 + 3 + 1 + 12);
        AppSettings read;
        // Loads into a fresh object, so the values compared below must have come through the store
        // and not from "changed".
        LoadSettings(read);
        QCOMPARE(read.dossNom, changed.dossNom);
        QCOMPARE(read.titre, changed.titre);
        QCOMPARE(read.titr, changed.titr);
        QCOMPARE(read.koul, changed.koul);
        QCOMPARE(read.racpseudoftp, changed.racpseudoftp);
        QCOMPARE(read.barre, 0);
        QCOMPARE(read.hManage, 1);
        QCOMPARE(read.shGadg, 0);
    }
};

// Supplies main with an application object, which the widgets need, and runs the slots. The class
// is declared in a source file, so its generated meta-object code has to be included below it.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
