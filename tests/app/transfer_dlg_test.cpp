// The transfer dialog on the real widgets, offscreen: an update of a real entry through the
// document and the Qt host against a pyftpdlib server, checked on the server's folder; Cancel in
// the middle of a run; a failing run that closes by itself when nobody is there; and what the
// dialog shows (log cut and throttle, bars, times).
#include "transfer_dlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "app_fixture.h"
#include "app_icons.h"
#include "dialog_driver.h"
#include "dialog_text.h"
#include "engine_site.h"
#include "entry_options.h"
#include "entry_paths.h"
#include "folder_tree_model.h"
#include "ftp_far_side.h"
#include "listing_cells.h"
#include "listing_model.h"
#include "message_dlg.h"
#include "parameters_file.h"
#include "qt_ui_host.h"
#include "scripted_far_side.h"
#include "site_rules.h"
#include "test_servers.h"
#include "transfer_sink.h"
#include "tree.h"
#include "trust_certificate_dlg.h"
#include "vasko_doc.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Standard error into a file while it lives (the unattended log goes there).
class CaptureStderr {
public:
    explicit CaptureStderr(const std::string& path) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CaptureStderr() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }

private:
    int m_saved = -1;
};

// Acts on the transfer dialog while it runs (it is modal: the test's code runs from a timer),
// and once as it shows, so that even a run quicker than the timer is seen.
class WhileRunning : public QObject {
public:
    explicit WhileRunning(std::function<void(CTransferDlg&)> act) : m_act(std::move(act)) {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (auto* dialog = qobject_cast<CTransferDlg*>(QApplication::activeModalWidget())) m_act(*dialog);
        });
        m_timer.start(5);
        qApp->installEventFilter(this);
    }
    ~WhileRunning() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<CTransferDlg*>(watched)) m_act(*dialog);
        }
        return false;
    }

private:
    std::function<void(CTransferDlg&)> m_act;
    QTimer m_timer;
};

}  // namespace

class TransferDlgTest : public QObject {
    Q_OBJECT

private:
    test::AppFixture m_fixture;
    std::unique_ptr<test::TestServer> m_server;
    std::unique_ptr<QtUiHost> m_host;
    std::unique_ptr<CVaskoDoc> m_doc;

    std::string Root() const { return m_fixture.Root().Path(); }
    std::string Here(const std::string& rel = "") const { return m_fixture.Root() / ("here/" + rel); }

    // The entry "site1": the server's "site" folder, kept in step with <root>/here.
    void SaveEntry(const std::string& password, const test::TestServer* server = nullptr) {
        if (!server) server = m_server.get();
        ConnectionEntry e;
        e.name = "site1";
        e.serverUrl = "127.0.0.1:" + std::to_string(server->Port());
        e.login = "someone@" + server->User();
        e.password = password;
        e.subAccountFolder = "site";
        e.webAddress = "www.example.org";
        e.localFolder = Here();
        e.retries = 1;
        e.timeout = 20;
        fs::create_directories(EntryFolderPath(Root(), e.name));
        QVERIFY(SaveParameters(e, Root()));
    }
    CVaskoDoc& Open() {
        m_doc.reset();
        m_host = std::make_unique<QtUiHost>(nullptr);
        m_doc = std::make_unique<CVaskoDoc>(*m_host, Root(), "site1", SnapshotFilePath(Root(), "site1"));
        [&] { QVERIFY(m_doc->OnOpenDocument()); }();
        return *m_doc;
    }
    RunOutcome UpdateAll() {
        memofik* root = m_doc->Root();
        return m_doc->UpdateSelection(1, &root);
    }
    int FilesOnServer() const {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(m_server->Site())) n += e.is_regular_file();
        return n;
    }

private Q_SLOTS:
    void initTestCase() {
        std::string why;
        m_server = test::TestServer::Start(test::ServerKind::Pyftpdlib, {}, &why);
        if (!m_server) QSKIP(why.c_str());
    }
    void init() {
        m_fixture.Fresh();
        m_doc.reset();
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(Root())) fs::remove_all(item.path(), ec);
        if (m_server)
            for (const auto& item : fs::directory_iterator(m_server->Site())) fs::remove_all(item.path(), ec);
        m_fixture.InstallSystemFolder();
        fs::create_directories(Here());
    }
    void cleanup() { m_doc.reset(); }

    void runTime_data() {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an hour, two minutes, three seconds") << 3723004.0 << "01:02:03 004";
        QTest::newRow("nothing") << 0.0 << "00:00:00 000";
        QTest::newRow("just under a minute") << 59999.0 << "00:00:59 999";
    }
    void runTime() {
        QFETCH(double, ms);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(FormatRunTime(ms)), shown);
    }

    // What the dialog shows, driven directly: the log newest first, cut, and never left stale.
    void displayWithoutARun() {
        ConnectionEntry entry;  // no server URL: nothing to run
        SiteRules rules;
        memodir root(4, nullptr, std::string{}, 0, 0, 0, 0.0, 0.0);
        OperationStack stack;
        CTransferDlg dialog(RunTarget{entry, rules, root, stack}, 1,
                            std::make_shared<StandardFarSides>(DriveMap{}));
        QCOMPARE(dialog.windowTitle(), DialogText(250));
        QCOMPARE(dialog.Control(2)->toolTip(), DialogText(1035));
        QCOMPARE(dialog.AppliedColourIndex(dialog.Bar(1027)), 4);
        QCOMPARE(dialog.AppliedColourIndex(dialog.Control(1033)), 9);
        QCOMPARE(dialog.AppliedColourIndex(dialog.Bar(1028)), 10);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));  // closed at once, no worker
        QVERIFY(!dialog.Run().Running());

        dialog.AppendLog("first");
        QCOMPARE(dialog.ShownLog(), QStringLiteral("first\n"));
        dialog.AppendLog("second");  // within 200 ms of the first: shown a moment later
        QCOMPARE(dialog.ShownLog(), QStringLiteral("first\n"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.ShownLog(), QStringLiteral("second\nfirst\n"), 1000);
        const std::string line(99, 'x');
        for (int i = 0; i < 400; ++i) dialog.AppendLog(line + (i == 399 ? "!" : ""));
        QVERIFY(dialog.LogText().size() <= kLogLimit);
        QVERIFY(dialog.LogText().size() >= kLogKept - 101);
        QVERIFY(dialog.LogText().startsWith(QString::fromStdString(line) + u'!'));

        dialog.ShowStatus(kStatusFileChunks, 5);  // a 5,000-byte file in 1,024-byte chunks
        QCOMPARE(dialog.Bar(1028)->maximum(), 5);
        QCOMPARE(dialog.Bar(1028)->value(), 0);
        dialog.ShowStatus(kStatusListProgress, (3 << 16) | 1);  // 1 folder listed of 3 seen
        QCOMPARE(dialog.Bar(1027)->maximum(), 3);
        QCOMPARE(dialog.Bar(1027)->value(), 1);
        // Another connection's file followed: its bar, and no operation counted for it.
        dialog.ShowStatus(kStatusFileFollowed, 7);
        QCOMPARE(dialog.Bar(1028)->maximum(), 7);
        QCOMPARE(dialog.Bar(1027)->value(), 1);
        dialog.ShowIdle(3723004);
        QCOMPARE(dialog.FieldText(1033), QStringLiteral("01:02:03 004"));
    }

    // A run that ends well closes the dialog by itself; the files are on the server.
    void updateRunsThroughTheDialog() {
        m_fixture.Root().Write("here/index.htm", "<html>accueil</html>\n");
        m_fixture.Root().Write("here/pics/logo.bin", std::string(5000, '\x7f'));
        m_fixture.Root().Write("here/docs/a/page.html", "<p>a</p>\n");
        SaveEntry(m_server->Password());
        Open();
        QString title;
        QString lastLog;
        bool sawOkDisabled = false;
        {
            WhileRunning watch([&](CTransferDlg& d) {
                title = d.windowTitle();
                lastLog = d.ShownLog();
                sawOkDisabled = sawOkDisabled || !d.Control(1)->isEnabled();
            });
            QCOMPARE(UpdateAll(), RunOutcome::Ran);
        }
        QVERIFY2(m_doc->LastTransfer().ok, qPrintable(lastLog));
        QCOMPARE(title, DialogText(250));
        QVERIFY(sawOkDisabled);  // OK does nothing while the worker runs
        QCOMPARE(test::ReadFile(m_server->Site() / "index.htm"), std::string("<html>accueil</html>\n"));
        QCOMPARE(test::ReadFile(m_server->Site() / "pics/logo.bin"), std::string(5000, '\x7f'));
        QCOMPARE(test::ReadFile(m_server->Site() / "docs/a/page.html"), std::string("<p>a</p>\n"));
        QCOMPARE(m_doc->LastTransfer().totalBytes, 21.0 + 5000 + 9);
        // A second update has nothing to do: no dialog at all.
        QCOMPARE(UpdateAll(), RunOutcome::NothingToDo);
    }

    // Cancel while files go: a rough stop at once, the dialog waits with its log; a second press
    // closes it. What was sent stays sent.
    void cancelInTheMiddle() {
        constexpr int kFiles = 300;
        for (int i = 0; i < kFiles; ++i)
            m_fixture.Root().Write("here/f" + std::to_string(1000 + i) + ".txt",
                                   std::string(3000, 'a' + i % 26));
        SaveEntry(m_server->Password());
        Open();
        bool pressed = false;
        bool waited = false;
        bool okEnabled = false;
        QString log;
        {
            WhileRunning watch([&](CTransferDlg& d) {
                if (!pressed && d.Run().TotalBytes() > 0) {
                    pressed = true;
                    d.OnCancel();  // the first press: rough stop
                } else if (pressed && !waited && d.Run().Waiting()) {
                    waited = true;
                    okEnabled = d.Control(1)->isEnabled();
                    log = d.LogText();
                    d.OnCancel();  // the second press closes
                }
            });
            QCOMPARE(UpdateAll(), RunOutcome::Ran);
        }
        QVERIFY(pressed && waited);
        QVERIFY(okEnabled);
        QVERIFY(!m_doc->LastTransfer().ok);
        for (int id : {736, 761, 745}) QVERIFY2(log.contains(DialogText(id)), qPrintable(log.left(2000)));
        const int sent = FilesOnServer();
        QVERIFY2(sent >= 1 && sent < kFiles, qPrintable(QString::number(sent)));
        // The document saved what the run did: the next update sends only the rest.
        Open();
        QCOMPARE(UpdateAll(), RunOutcome::Ran);
        QVERIFY(m_doc->LastTransfer().ok);
        QCOMPARE(FilesOnServer(), kFiles);
        // Only the rest goes, and the files in flight at the stop (on the server, but incomplete):
        // one per connection at most.
        const double resent = m_doc->LastTransfer().totalBytes;
        const int inFlight = static_cast<int>(resent / 3000.0) - (kFiles - sent);
        QVERIFY2(resent == 3000.0 * (kFiles - sent + inFlight) && inFlight >= 0 &&
                     inFlight <= m_doc->Entry().options.connections,
                 qPrintable(QString::number(resent)));
    }

    // A far side that ignores the rough stop: after the waits the worker is left behind; the
    // dialog becomes closable, but stays in front (its loop running) until the worker has
    // ended, so that nobody refreshes or closes the document under it.
    void leftWorkerKeepsTheDialogUntilItEnds() {
        auto script = std::make_shared<enginetest::FarScript>();
        script->freezeInWrite = true;
        script->ignoreClose = true;
        enginetest::EngineSite site{std::make_shared<enginetest::ScriptedFarSides>(script)};
        site.entry.serverUrl = "ftp.example.org";
        site.entry.login = "web@acme";
        site.dir.Write("here/a.gif", "GIF");
        site.Load();
        site.stack.Clear();
        (void)site.stack.Push(site.Node("a.gif"), SIDE_FAR, OP_COPY_FILE);
        CTransferDlg dialog(site.Target(), 1, std::make_shared<enginetest::ScriptedFarSides>(script));
        // Whatever happens, the frozen far side gives way before the dialog goes.
        const std::unique_ptr<enginetest::FarScript, void (*)(enginetest::FarScript*)> release(
            script.get(), [](enginetest::FarScript* s) { s->Release(); });
        int stage = 0;
        int handledWhileStopping = 0;
        bool stayedWhileLeft = false;
        QElapsedTimer sinceClose;
        WhileRunning watch([&](CTransferDlg& d) {
            if (stage == 0 && script->Frozen()) {
                stage = 1;
                d.OnCancel();  // rough stop: the worker does not give way
            } else if (stage == 1 && !d.Run().LeftWorker()) {
                ++handledWhileStopping;  // the loop runs on through the stop's waits
            } else if (stage == 1) {
                stage = 2;
            } else if (stage == 2 && d.Run().Waiting()) {
                stage = 3;
                d.OnCancel();  // closes, as far as the run goes
                sinceClose.start();
            } else if (stage == 3 && sinceClose.elapsed() > 300) {
                stayedWhileLeft = d.isVisible() && !d.Run().WorkerEnded();
                stage = 4;
                script->Release();
            }
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(stage, 4);
        QVERIFY2(handledWhileStopping > 50, qPrintable(QString::number(handledWhileStopping)));
        QVERIFY(stayedWhileLeft);
        QVERIFY(dialog.Run().WorkerEnded());
        QVERIFY(script->WaitAllGone(0));
    }

    // A certificate that does not verify fails the run; OK on the failed run's dialog is no
    // success, and the person is asked. Declined: nothing is sent or pinned. Trusted: pinned in
    // the entry's options file and the run goes again, to its end.
    void refusedCertificateIsAskedAfterTheFailedRun() {
        test::ServerOptions options;
        options.tls = test::TlsServe::Required;
        options.cert = test::CertKind::SelfSigned;
        std::string why;
        const std::unique_ptr<test::TestServer> server = test::TestServer::Start(test::ServerKind::Pyftpdlib, options, &why);
        if (!server) QSKIP(why.c_str());
        m_fixture.Root().Write("here/index.htm", "<p>secure</p>\n");
        const std::string optionsFile = OptionsFilePath(EntryFolderPath(Root(), "site1"));
        for (const bool trust : {false, true}) {
            SaveEntry(server->Password(), server.get());
            Open();
            test::DialogDriver driver;
            QString asked;
            driver.Expect<CTrustCertificateDlg>([&](CTrustCertificateDlg& d) {
                asked = d.FingerprintEdit()->text();
                trust ? d.accept() : d.reject();
            });
            int okPressed = 0;
            {
                WhileRunning watch([&](CTransferDlg& d) {
                    if (d.Run().Waiting() && d.Run().MayCloseByOk()) {
                        ++okPressed;
                        d.OnOk();
                    }
                });
                QCOMPARE(UpdateAll(), RunOutcome::Ran);
            }
            QCOMPARE(okPressed, 1);  // the trusted run ends well and closes by itself
            QCOMPARE(asked, QString::fromStdString(server->CertificateSha256()));
            QCOMPARE(m_doc->LastTransfer().ok, trust);
            EntryOptions saved;
            QVERIFY(LoadEntryOptions(optionsFile, saved));
            QCOMPARE(saved.tlsPin, trust ? server->CertificateSha256() : std::string());
            QCOMPARE(fs::exists(server->Site() / "index.htm"), trust);
        }
    }

    // A page someone else changed on the server is left alone; the dialog of a run without errors
    // closes by itself, so a message says so.
    void conflictsAreToldAfterTheRun() {
        m_fixture.Root().Write("here/index.htm", "<p>one</p>\n");
        m_fixture.Root().SetTime("here/index.htm", 1600000000);
        SaveEntry(m_server->Password());
        Open();
        QCOMPARE(UpdateAll(), RunOutcome::Ran);
        QVERIFY(m_doc->LastTransfer().ok);
        test::WriteFile(m_server->Site() / "index.htm", "<p>someone else's, longer</p>\n");
        m_fixture.Root().Write("here/index.htm", "<p>two</p>\n");
        m_fixture.Root().SetTime("here/index.htm", 1700000000);
        Open();
        test::DialogDriver driver;
        QString said;
        driver.Expect<CMessageDlg>([&](CMessageDlg& d) {
            said = d.Text();
            d.accept();
        });
        QCOMPARE(UpdateAll(), RunOutcome::Ran);
        QVERIFY(m_doc->LastTransfer().ok);
        QCOMPARE(m_doc->LastTransfer().conflicts, 1);
        QTRY_COMPARE(said, DialogTextFormat(990, QStringLiteral("1")));
        QCOMPARE(test::ReadFile(m_server->Site() / "index.htm"), std::string("<p>someone else's, longer</p>\n"));
    }

    // After the run, the comparison window marks the page left alone and the folders above it,
    // with a tool tip that says why; a page in step beside it carries no mark.
    void aConflictIsMarkedInTheView() {
        m_fixture.Root().Write("here/dir/index.htm", "<p>one</p>\n");
        m_fixture.Root().Write("here/dir/other.htm", "<p>other</p>\n");
        m_fixture.Root().SetTime("here/dir/index.htm", 1600000000);
        m_fixture.Root().SetTime("here/dir/other.htm", 1600000000);
        SaveEntry(m_server->Password());
        Open();
        QCOMPARE(UpdateAll(), RunOutcome::Ran);
        test::WriteFile(m_server->Site() / "dir/index.htm", "<p>someone else's, longer</p>\n");
        m_fixture.Root().Write("here/dir/index.htm", "<p>two</p>\n");
        m_fixture.Root().SetTime("here/dir/index.htm", 1700000000);
        Open();
        test::DialogDriver driver;
        driver.Expect<CMessageDlg>([&](CMessageDlg& d) { d.accept(); });
        QCOMPARE(UpdateAll(), RunOutcome::Ran);
        QCOMPARE(m_doc->LastTransfer().conflicts, 1);

        memodir* root = m_doc->Root();
        auto* dir = dynamic_cast<memodir*>(root->FindByPath("dir"));
        memofik* page = root->FindByPath("dir/index.htm");
        memofik* other = root->FindByPath("dir/other.htm");
        QVERIFY(dir && page && other);
        const QString fileWhy = QString::fromStdString(LoadText(898));
        const QString folderWhy = QString::fromStdString(LoadText(899));
        auto iconOf = [](const QVariant& v) { return qvariant_cast<QIcon>(v).cacheKey(); };

        CListingModel listing(*m_doc);
        listing.SetFolder(dir);
        int pageRow = -1, otherRow = -1;
        for (int row = 1; row < listing.rowCount(); ++row) {
            if (listing.NodeOf(row) == page) pageRow = row;
            if (listing.NodeOf(row) == other) otherRow = row;
        }
        QVERIFY(pageRow > 0 && otherRow > 0);
        const QModelIndex pageAt = listing.index(pageRow, COL_NAME);
        QVERIFY(listing.data(pageAt, Qt::ToolTipRole).toString().contains(fileWhy));
        QCOMPARE(iconOf(listing.data(pageAt, Qt::DecorationRole)), StateIcon(NodeIconSlot(*page), false, true).cacheKey());
        const QModelIndex otherAt = listing.index(otherRow, COL_NAME);
        QVERIFY(!listing.data(otherAt, Qt::ToolTipRole).toString().contains(fileWhy));
        QCOMPARE(iconOf(listing.data(otherAt, Qt::DecorationRole)), StateIcon(NodeIconSlot(*other)).cacheKey());

        CFolderTreeModel tree(*m_doc);
        tree.Reset();
        for (memodir* folder : {root, dir}) {
            const QModelIndex at = tree.IndexOf(folder);
            QVERIFY(at.isValid());
            QVERIFY(tree.data(at, Qt::ToolTipRole).toString().contains(folderWhy));
            const int slot = folder == root ? RootIconSlot(m_doc->Entry()) : NodeIconSlot(*folder);
            QCOMPARE(iconOf(tree.data(at, Qt::DecorationRole)), StateIcon(slot, false, true).cacheKey());
        }

        // Learnt by each run, never stored: the reopened entry shows no mark.
        Open();
        CFolderTreeModel reopened(*m_doc);
        reopened.Reset();
        QVERIFY(!reopened.data(reopened.IndexOf(m_doc->Root()), Qt::ToolTipRole).toString().contains(folderWhy));
    }

    // Nobody there: a failed login ends the run and the dialog closes by itself; the log went to
    // standard error and the run's status says it failed.
    void unattendedFailureClosesItself() {
        m_fixture.Root().Write("here/index.htm", "x");
        SaveEntry("not-the-password");
        Open();
        m_fixture.app().SetUnattended(true);
        const std::string errFile = m_fixture.Root() / "stderr.txt";
        QElapsedTimer took;
        took.start();
        {
            CaptureStderr capture(errFile);
            QCOMPARE(UpdateAll(), RunOutcome::Ran);
        }
        m_fixture.app().SetUnattended(false);
        QVERIFY(took.elapsed() < 20000);
        QVERIFY(!m_doc->LastTransfer().ok);
        QCOMPARE(m_fixture.app().UnattendedStatus(), kExitTransferFailed);
        const std::string err = test::ReadFile(errFile);
        QVERIFY2(err.find(LoadText(112)) != std::string::npos, err.c_str());
        QCOMPARE(FilesOnServer(), 0);
    }
};

}  // namespace orv

QTEST_MAIN(orv::TransferDlgTest)
#include "transfer_dlg_test.moc"
