// The Permutel window offscreen: keys files opened from every place, "Traiter" pressed, the
// view's text and the written pages read back.
#include "main_frame.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QtTest>

#include "permutel_doc.h"
#include "permutel_view.h"

using namespace Qt::Literals::StringLiterals;

namespace orv {
namespace {

// The view's text is one of these status lines followed directly by the keys, so the line feed
// belongs to the constant and the tests simply join the two.
const QString kNotYet = u"traitement non encore effectué\n"_s;
const QString kDone = u"traitement effectué\n"_s;
const QString kAgain = u"traitement déjà effectué\n"_s;
const QString kNoKeys = u"il faut ouvrir un fichier\n"_s;
const QString kAccess = u"erreur accès aux fichiers\n"_s;
// The failed page named under the status ("@" stands for the test's folder), apart from the keys.
const QString kGoneLine = u"impossible de lire « @/gone.txt » (fichier ou dossier introuvable)\n\n"_s;

// Creates the parent folders first, so a test can name "a/a.pmt" in a fresh temporary folder. A
// folder that already exists is no error for mkpath.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The marker for a file that cannot be opened lets the same comparison expect either a page's
// bytes or no page at all.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<absent>";
    return file.readAll();
}

// The format and both names have to match the store the window uses; otherwise init() would clear,
// and the recent files test would read, some other list. QSettings cannot be copied: the returned
// object is built directly in the caller's variable.
QSettings RecentStore() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, u"Local AppWizard-Generated Applications"_s,
                     u"permutel"_s);
}

// Closes the next modal message box and keeps its text.
class MessageBoxCloser {
public:
    // Call this before the action that shows the box. That action blocks in the box's own event
    // loop, and the timer started here fires inside that loop.
    void Arm() {
        m_text.clear();
        m_tries = 0;
        QTimer::singleShot(0, [this] { Poll(); });
    }
    const QString& Text() const { return m_text; }

private:
    // Looks again every 10 ms, 200 times at most, so about two seconds. If no box appears the text
    // stays empty and the caller's check fails instead of the test hanging.
    void Poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The text is taken before accept(), which ends the box's loop and lets the blocked
            // action go on, perhaps destroying the box.
            m_text = box->text();
            box->accept();
        } else if (++m_tries < 200) {
            QTimer::singleShot(10, [this] { Poll(); });
        }
    }
    QString m_text;
    int m_tries = 0;
};

// Keys with an accented value, a key written with a capital keyword, and a reference to it.
const QByteArray kKeys =
    "| catalogue\n"
    "#apport Prix\n"
    "12 \xA7"
    "devise\xA7\n"
    "#APPORT Devise\n"
    "\x80 \xE9t\xE9\n"
    "#source \"cat.txt\" \"cat.htm\"\n"
    "#source \"cat.txt\" \"cat.HTM\"\n";
// Ends inside an open reference and without a line feed: "fin §ab" is expected as "fin ab" with CR
// LF added. The literal is split because "ab" are hex digits and would otherwise be read as part
// of the \xA7 escape.
const QByteArray kPage =
    "Prix : \xA7prix\xA7 \xA7inconnu\xA7 caf\xE9\r\nfin \xA7"
    "ab";

}  // namespace

// The tests drive a real CMainFrame through its actions, key presses and events, then compare the
// view's text and the files written. Each test makes its own window; the list of recent files is
// stored outside it and would carry over, so init() empties it before every test.
class MainFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Never the settings of the person running the tests (CTest sets its own folder).
        if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
            qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }
    void init() {
        // Removing the group's name drops all the FileN entries below it. This must happen before
        // a window is built, since a new window reads the list back.
        QSettings store = RecentStore();
        store.remove(u"Recent File List"_s);
        store.sync();
    }

    void processWritesPagesAndShowsKeys() {
        QTemporaryDir dir;
        WriteBytes(dir.filePath(u"cat.pmt"_s), kKeys);
        WriteBytes(dir.filePath(u"cat.txt"_s), kPage);
        CMainFrame frame;
        frame.show();
        // The title of a window with no file opened yet; opening one replaces "Perm" with the
        // file's name.
        QCOMPARE(frame.windowTitle(), u"Perm - permutel"_s);

        QVERIFY(frame.OpenDocumentFile(dir.filePath(u"cat.pmt"_s)));
        QCOMPARE(frame.windowTitle(), u"cat.pmt - permutel"_s);
        // The view shows the values as stored: §devise§ is not replaced here, only in the pages.
        // Byte 0x80 is the euro sign in Windows-1252, and the names appear with a capital first
        // letter and small letters after it, even for "#APPORT".
        const QString keys = u"Prix : 12 \u00A7devise\u00A7\nDevise : \u20AC \u00E9t\u00E9\n"_s;
        QCOMPARE(frame.View()->Text(), kNotYet + keys);

        frame.ProcessAction()->trigger();
        QCOMPARE(frame.View()->Text(), kDone + keys);
        // §prix§ gives "12 " and the value of devise, found through a reference inside a value;
        // names match whatever their case. §inconnu§ has no key and gives ######. Accented letters
        // become entities, but the euro byte stays as it is.
        QCOMPARE(ReadBytes(dir.filePath(u"cat.htm"_s)),
                 QByteArray("Prix : 12 \x80 &eacute;t&eacute; ###### caf&eacute;\r\nfin ab\r\n"));
        // The same page under an output name in capitals keeps its accents as bytes. The two names
        // differ only in case, so the test needs a file system that tells them apart.
        QCOMPARE(ReadBytes(dir.filePath(u"cat.HTM"_s)),
                 QByteArray("Prix : 12 \x80 \xE9t\xE9 ###### caf\xE9\r\nfin ab\r\n"));

        // Asked again (here by its key): nothing is rewritten.
        QVERIFY(QFile::remove(dir.filePath(u"cat.htm"_s)));
        // Shortcuts reach only an active window, so the key press has to wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(frame.View()->Text(), kAgain + keys);
        // The page was deleted beforehand because a second writing would give the same bytes; only
        // its absence shows that nothing was written.
        QVERIFY(!QFile::exists(dir.filePath(u"cat.htm"_s)));
    }

    void utf8KeysShowAsCharacters() {
        QTemporaryDir dir;
        WriteBytes(dir.filePath(u"u.pmt"_s),
                   "#apport Pr\xC3\xA9nom\nJos\xC3\xA9 \xE2\x82\xAC \xC2\xA7x\xC2\xA7\n#source \"u.txt\" \"u.htm\"\n");
        // Written with a small p while the key has a capital one: the name is still found when it
        // contains a character of two bytes.
        WriteBytes(dir.filePath(u"u.txt"_s), "\xC2\xA7pr\xC3\xA9nom\xC2\xA7 \xC3\xA9\n");
        CMainFrame frame;
        QVERIFY(frame.OpenDocumentFile(dir.filePath(u"u.pmt"_s)));
        QCOMPARE(frame.View()->Text(), kNotYet + u"Pr\u00E9nom : Jos\u00E9 \u20AC \u00A7x\u00A7\n"_s);
        frame.ProcessAction()->trigger();
        // The value's é and the page's own é both become entities, while the euro sign stays as
        // its three UTF-8 bytes. The value's §x§ names no key, so it turns into ###### only here.
        QCOMPARE(ReadBytes(dir.filePath(u"u.htm"_s)), QByteArray("Jos&eacute; \xE2\x82\xAC ###### &eacute;\r\n"));
    }

    void statuses_data() {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QString>("afterOpen");
        QTest::addColumn<QString>("afterProcess");
        QTest::addColumn<QString>("afterSecond");
        QTest::addColumn<QByteArray>("written");  // cat.htm after processing

        // A file that holds only pairs opens like any other. The lack of keys is said when
        // processing is asked for, and said again the second time.
        QTest::newRow("pairs without keys") << QByteArray("#source \"cat.txt\" \"cat.htm\"\nsome text\n")
                                            << kNotYet << kNoKeys << kNoKeys << QByteArray("<absent>");
        // After an error the second request reports the error again instead of "déjà effectué": a
        // failed run does not count as done. The good pair is written all the same.
        QTest::newRow("missing page, the other written")
            << QByteArray(
                   "#apport k\nv\n#source \"gone.txt\" \"gone.htm\"\n#source \"cat.txt\" \"cat.htm\"\n")
            << kNotYet + u"k : v\n"_s << kAccess + kGoneLine + u"k : v\n"_s
            << kAccess + kGoneLine + u"k : v\n"_s << QByteArray("a v\r\n");
        // With empty keys no file is opened, so this row tests the document the window starts
        // with.
        QTest::newRow("new document")
            << QByteArray() << kNoKeys << kNoKeys << kNoKeys << QByteArray("<absent>");
    }
    void statuses() {
        QFETCH(QByteArray, keys);
        QTemporaryDir dir;
        WriteBytes(dir.filePath(u"cat.txt"_s), "a \xA7k\xA7\n");
        CMainFrame frame;
        if (!keys.isEmpty()) {
            WriteBytes(dir.filePath(u"k.pmt"_s), keys);
            QVERIFY(frame.OpenDocumentFile(dir.filePath(u"k.pmt"_s)));
        }
        // These two are fetched into variables because replace() changes them in place; the
        // columns that need no folder put in are compared directly by QTEST.
        QFETCH(QString, afterProcess);
        QFETCH(QString, afterSecond);
        QTEST(frame.View()->Text(), "afterOpen");
        frame.ProcessAction()->trigger();
        QCOMPARE(frame.View()->Text(), afterProcess.replace(u'@', dir.path()));
        QTEST(ReadBytes(dir.filePath(u"cat.htm"_s)), "written");
        QVERIFY(!QFile::exists(dir.filePath(u"gone.htm"_s)));
        frame.ProcessAction()->trigger();
        QCOMPARE(frame.View()->Text(), afterSecond.replace(u'@', dir.path()));
    }

    void secondFileStartsAfresh() {
        QTemporaryDir dir;
        WriteBytes(dir.filePath(u"a/a.pmt"_s), "#apport A\n1\n#source \"in.txt\" \"out.txt\"\n");
        WriteBytes(dir.filePath(u"b/b.pmt"_s), "#apport B\n2\n");
        // The first file's pair names in.txt, and one is put in b's folder: if the pair survived
        // the second opening it would find its page and write out.txt.
        WriteBytes(dir.filePath(u"b/in.txt"_s), "x\n");
        CMainFrame frame;
        QVERIFY(frame.OpenDocumentFile(dir.filePath(u"a/a.pmt"_s)));
        QVERIFY(frame.OpenDocumentFile(dir.filePath(u"b/b.pmt"_s)));
        QCOMPARE(frame.View()->Text(), kNotYet + u"B : 2\n"_s);
        frame.ProcessAction()->trigger();
        // Keys without any pair still count as processed.
        QCOMPARE(frame.View()->Text(), kDone + u"B : 2\n"_s);
        // a.pmt's pair must not be carried over into b's folder.
        QVERIFY(!QFile::exists(dir.filePath(u"b/out.txt"_s)));
    }

    void unreadableFileIsReportedAndForgotten() {
        QTemporaryDir dir;
        WriteBytes(dir.filePath(u"k.pmt"_s), "#apport k\nv\n");
        CMainFrame frame;
        QVERIFY(frame.OpenDocumentFile(dir.filePath(u"k.pmt"_s)));
        // The list of recent files still names the old path, so reopening meets a file that is
        // gone.
        QVERIFY(QFile::rename(dir.filePath(u"k.pmt"_s), dir.filePath(u"moved.pmt"_s)));

        MessageBoxCloser closer;
        closer.Arm();
        frame.ReopenLastAction()->trigger();
        QVERIFY(closer.Text().contains(dir.filePath(u"k.pmt"_s)));
        QCOMPARE(frame.View()->Text(), kNotYet + u"k : v\n"_s);  // the open document stays
        // The unreadable file was the only entry; dropping it leaves the list empty, and with
        // nothing to reopen the action is disabled.
        QVERIFY(frame.RecentActions().isEmpty());
        QVERIFY(!frame.ReopenLastAction()->isEnabled());
    }

    void recentFilesAreKeptSixteen() {
        QTemporaryDir dir;
        CMainFrame frame;
        QVERIFY(!frame.ReopenLastAction()->isEnabled());
        // One more than the list holds: after the loop it runs from k17 down to k2, and k1 has
        // fallen off the end.
        for (int i = 1; i <= 17; ++i) {
            const QString path = dir.filePath(u"k%1.pmt"_s.arg(i));
            WriteBytes(path, "#apport k\n" + QByteArray::number(i) + "\n");
            QVERIFY(frame.OpenDocumentFile(path));
        }
        QVERIFY(frame.OpenDocumentFile(dir.filePath(u"k5.pmt"_s)));  // moves up, not listed twice

        QSettings store = RecentStore();
        QCOMPARE(store.value(u"Recent File List/File1"_s).toString(), dir.filePath(u"k5.pmt"_s));
        QCOMPARE(store.value(u"Recent File List/File2"_s).toString(), dir.filePath(u"k17.pmt"_s));
        // Moving k5 from the middle to the front shifts only the entries that stood before it, so
        // k17 is second and k2 still sixteenth. Had k5 been listed twice, k2 would have been
        // pushed out.
        QCOMPARE(store.value(u"Recent File List/File16"_s).toString(), dir.filePath(u"k2.pmt"_s));
        QVERIFY(!store.contains(u"Recent File List/File17"_s));

        CMainFrame later;  // reads the list back
        const QList<QAction*> recent = later.RecentActions();
        QCOMPARE(recent.size(), 16);
        QVERIFY(recent.front()->text().endsWith(dir.filePath(u"k5.pmt"_s)));
        recent[1]->trigger();
        QCOMPARE(later.View()->Text(), kNotYet + u"k : 17\n"_s);
        // The list is asked for again because opening k17 has changed its order.
        QVERIFY(later.RecentActions().front()->text().endsWith(dir.filePath(u"k17.pmt"_s)));
    }

    void commandsInTheirPlaces() {
        CMainFrame frame;
        QStringList bar;
        // Separators are written as "|", so one comparison checks the order and the grouping
        // together.
        for (QAction* a : frame.ToolBar()->actions()) bar << (a->isSeparator() ? u"|"_s : a->objectName());
        QCOMPARE(bar, QStringList({u"quit"_s, u"|"_s, u"reopenLast"_s, u"open"_s, u"|"_s, u"process"_s,
                                   u"|"_s, u"about"_s}));
        for (QAction* a : frame.ToolBar()->actions()) QVERIFY(a->isSeparator() || !a->toolTip().isEmpty());
        QCOMPARE(frame.ProcessAction()->toolTip(),
                 u"procéder aux substitutions dans les fichiers catalogue"_s);
        QCOMPARE(frame.OpenAction()->shortcut(), QKeySequence(u"Ctrl+O"_s));
        QCOMPARE(frame.ProcessAction()->shortcut(), QKeySequence(u"Ctrl+S"_s));

        QStringList menus;
        for (QAction* a : frame.menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, QStringList({u"&Fichier"_s, u"&Affichage"_s, u"&?"_s}));
        QStringList file;
        for (QAction* a : frame.menuBar()->actions().front()->menu()->actions()) {
            file << (a->isSeparator() ? u"|"_s : a->text());
        }
        QCOMPARE(file, QStringList({u"&Ouvrir..."_s, u"&Traiter"_s, u"|"_s, u"Fichier récent"_s, u"|"_s,
                                    u"&Quitter"_s}));
        QAction* toggle = frame.menuBar()->actions()[1]->menu()->actions().front();
        QCOMPARE(toggle->text(), u"&Barre d'outils"_s);
        // Shown first, so the bar is visible before the toggle and its hiding comes from the
        // action.
        frame.show();
        toggle->trigger();
        QVERIFY(frame.ToolBar()->isHidden());
    }

    void droppedFileOpens() {
        QTemporaryDir dir;
        WriteBytes(dir.filePath(u"k.pmt"_s), "#apport k\nv\n");
        CMainFrame frame;
        frame.show();
        // Shared by both events, which only point to it, so it has to outlive them.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir.filePath(u"k.pmt"_s))});
        const QPoint at = frame.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&frame, &enter);
        // In a real drag, a window that refuses the enter event never gets the drop, so both steps
        // are checked.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&frame, &drop);
        // Waits with the event loop running, so the file may be opened after the drop event has
        // returned.
        QTRY_COMPARE(frame.View()->Text(), kNotYet + u"k : v\n"_s);
    }

    void wrappedValuesStayReachable() {
        QTemporaryDir dir;
        QByteArray keys = "#apport court\nv\n#apport long\n";
        // 1600 characters in one value, far wider than a window of 300 pixels, so it must wrap
        // over many lines.
        for (int i = 0; i < 400; ++i) keys += "mot ";
        WriteBytes(dir.filePath(u"k.pmt"_s), keys + "\n");
        CMainFrame frame;
        frame.resize(300, 200);
        frame.show();
        QVERIFY(frame.OpenDocumentFile(dir.filePath(u"k.pmt"_s)));
        CPermutelView* view = frame.View();
        // Two keys scroll over 40 pixels; the wrapped long value needs far more, and gets it.
        QVERIFY(view->ScrollHeight() > 10 * CPermutelView::kPixelsPerKey);
        // At its maximum the bar shows the last viewport of the contents: any less would cut off
        // the end of the long value, any more would scroll into nothing.
        QCOMPARE(view->verticalScrollBar()->maximum(), view->ScrollHeight() - view->viewport()->height());
        QCOMPARE(view->verticalScrollBar()->singleStep(), CPermutelView::kPixelsPerKey);
    }

private:
    // A member, so the folder lasts as long as the tests that store settings in it and is removed
    // with the test object.
    QTemporaryDir m_config;
};

}  // namespace orv

// Widgets need a full QApplication, which this main creates before the tests run.
QTEST_MAIN(orv::MainFrameTest)
#include "main_frame_test.moc"
