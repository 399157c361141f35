// The unattended run, as cron starts it: the installed program, no display, no person. Each case
// checks the exit status (documented in --help) and what the run left on disk.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "atomic_file.h"
#include "entry_lock.h"
#include "parameters_file.h"
#include "site_rules.h"
#include "snapshot.h"
#include "temp_dir.h"
#include "test_servers.h"
#include "texts.h"
#include "tree.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

// Starts the installed program as a child process and judges it from outside, by its exit status,
// its two output streams and the files it leaves. An Installation makes a fresh root in a
// temporary folder, Start or Run launches the program there, and Finish turns the ended process
// into a Result. Sent reads the log of a run and KnownFar reads the saved snapshot, so a test can
// set what was announced against what was recorded. The FTP cases need a local test server and are
// skipped when it does not start. Apart from the table of command lines, whose rows share one,
// each test makes its own Installation.
struct Result {
    // Stays -1 when the process did not start or did not end in time; no test expects that value,
    // so a hanging run fails its status check.
    int status = -1;
    QString out;
    QString err;
};

// An application root installed from the build as run.sh installs it, with its own settings.
class Installation {
public:
    // Works in two steps: cmake copies the component "orvesta" into the root, then the program
    // itself is run with --install. With install false the second step is left out, which gives a
    // root that was copied but not set up. A failure is only kept in m_ok, so a test asks Ok()
    // before anything else.
    explicit Installation(bool install = true) {
        QProcess cmake;
        cmake.start(QStringLiteral(ORV_CMAKE_COMMAND),
                    {QStringLiteral("--install"), QStringLiteral(ORV_BINARY_DIR), QStringLiteral("--prefix"),
                     Root(), QStringLiteral("--component"), QStringLiteral("orvesta")});
        // The exit code counts only if the wait succeeded; the wait also returns false when cmake
        // could not be started.
        m_ok = cmake.waitForFinished(60000) && cmake.exitCode() == 0;
        if (m_ok && install) m_ok = Run({QStringLiteral("--install")}).status == 0;
    }
    bool Ok() const { return m_ok; }
    QString Root() const { return QString::fromStdString(m_dir / "root"); }
    std::string RootPath() const { return m_dir / "root"; }
    // Relative to the temporary folder, not to the root: the tests write "root/0 example/..." for
    // files of the root, while "site" and "config" lie beside it.
    std::string Path(const std::string& rel) const { return m_dir / rel; }

    // The program without a display: it must choose the offscreen platform by itself.
    QProcessEnvironment Environment() const {
        // Starts from the test's own environment, so search paths stay valid, and takes away the
        // three names that would let a desktop session reach the child.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        // QSettings looks here for the user's settings on Unix. The runs of one Installation thus
        // share their settings, and the developer's own are left alone.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(m_dir / "config"));
        return env;
    }
    // The caller must keep the returned pointer until the run is over: destroying a QProcess that
    // still runs kills it.
    std::unique_ptr<QProcess> Start(const QStringList& arguments) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Environment());
        // Program and arguments are passed apart, without a shell, so the space in "0 0systeme"
        // needs no quoting.
        process->start(Root() + QStringLiteral("/0 0systeme/Orvesta"), arguments);
        // Two tests send a signal to processId(), which is valid only once the process has
        // started.
        process->waitForStarted();
        return process;
    }
    Result Run(const QStringList& arguments, int timeoutMs = 60000) const {
        auto process = Start(arguments);
        return Finish(*process, timeoutMs);
    }
    // Waits for the end and collects what has not been read yet. A caller that has already read
    // from the process gets only the rest in out and err. On a timeout the process is killed and
    // waited for again, and its output is dropped.
    static Result Finish(QProcess& process, int timeoutMs = 60000) {
        Result r;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            r.err = QStringLiteral("(did not end)");
            return r;
        }
        // exitCode() means something only after a normal exit. An end by any signal is reported as
        // 128 + 9 = 137, so the 143 expected after SIGTERM can only come from a program that
        // caught the signal and chose that status itself.
        r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + SIGKILL;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // An FTP entry as the connection manager leaves it (the password stored plain, as an older
    // version wrote it, so that no key file is shared with the program).
    void AddFtpEntry(const std::string& name, const test::TestServer& server, const std::string& password,
                     const std::string& local) const {
        ConnectionEntry e;
        e.name = name;
        e.serverUrl = "127.0.0.1:" + std::to_string(server.Port());
        // The user known to the server stands after the @. Entries on one server may share this
        // login; the folder name tells them apart.
        e.login = "me@" + server.User();
        e.subAccountFolder = "site";
        e.localFolder = local;
        e.retries = 1;
        e.timeout = 20;
        // Far above the largest site made here, 12 files of 4096 bytes, 49152 bytes in all.
        e.allowedSpace = 1e9;
        std::string bytes;
        fs::create_directories(RootPath() + "/" + name);
        // A failed QVERIFY leaves only this helper; the calling test goes on, with the failure
        // recorded.
        QVERIFY(EncodeParameters(e, password, bytes));
        QVERIFY(WriteFileAtomically(RootPath() + "/" + name + "/tumb", bytes));
    }

private:
    test::TempDir m_dir;
    bool m_ok = false;
};

// The local paths that the log says were sent.
std::set<std::string> Sent(const QString& log) {
    // A set, so index.html and news/index.html count as one name.
    std::set<std::string> out;
    for (const QString& line : log.split(u'\n')) {
        // "sending " has 8 characters and " ..." has 4, hence the 12 taken off. "sending /s/f0.gif
        // ..." has 21, the 9 in the middle are the path, and f0.gif is kept. A last line still
        // being written lacks the ending and is passed over.
        if (line.startsWith(QStringLiteral("sending ")) && line.endsWith(QStringLiteral(" ...")))
            out.insert(fs::path(line.mid(8, line.size() - 12).toStdString()).filename().string());
    }
    return out;
}

// The files of the snapshot known on the far side.
std::set<std::string> KnownFar(const std::string& plok) {
    SiteRules rules;
    SnapshotReadResult read = ReadSnapshotFile(plok, rules);
    std::set<std::string> out;
    // A snapshot that is absent or gives no root counts as empty, so a test can poll the path
    // before the first save.
    if (!read.root) return out;
    // Looks at the top level only, which is enough for the flat folders of MakeSite.
    for (int i = 0; i < read.root->ChildCount(); ++i) {
        const memofik* child = read.root->Child(i);
        if (child && !child->IsFolder() && (child->m_flags & NF_FAR)) out.insert(child->m_path);
    }
    return out;
}

// Each file is filled with one letter: f0.gif with a, f1.gif with b. The letters repeat from
// f26.gif on, so up to 26 files all differ in content.
void MakeSite(const std::string& folder, int files, std::size_t bytes) {
    fs::create_directories(folder);
    for (int i = 0; i < files; ++i) {
        std::ofstream out(folder + "/f" + std::to_string(i) + ".gif", std::ios::binary);
        out << std::string(bytes, static_cast<char>('a' + i % 26));
    }
}

// Asks the condition before looking at the clock, so one that already holds succeeds even with ms
// at 0. qWait keeps the event loop running, which lets a QProcess take in output between two
// looks.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// A run that lasts a few seconds: the server waits before each upload.
constexpr int kSlowFiles = 12;
constexpr std::size_t kSlowFileBytes = 4096;
// Twelve files at 300 ms make 3.6 s of waiting when sent one after another, time enough to catch
// the run between its third file and its last.
constexpr int kSlowStoreMs = 300;

// Returns null when the server cannot be started, with the reason as a warning; the callers then
// skip their test instead of failing it.
std::unique_ptr<test::TestServer> Server(int storeDelayMs = 0) {
    test::ServerOptions options;
    options.storeDelayMs = storeDelayMs;
    std::string why;
    auto server = test::TestServer::Start(test::ServerKind::Pyftpdlib, options, &why);
    if (!server) qWarning("%s", why.c_str());
    return server;
}

}  // namespace

class BatchRunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The failed-login case formats text 1990 in this process and compares it with the child's
    // log, so the language here has to match.
    void initTestCase() { SetLanguage(Language::English); }

    // The example entry of the installation: sent whole, then nothing left to do.
    void localEmulationRunThenNothingToDo() {
        Installation root;
        QVERIFY(root.Ok());
        Result first = root.Run({QStringLiteral("X.example")});
        QCOMPARE(first.status, 0);
        QVERIFY(Sent(first.err).count("index.html"));
        for (const char* path : {"index.html", "about.html", "news/index.html", "images/logo.svg"})
            QVERIFY2(fs::is_regular_file(root.Path("root/0 example/server/example/") + path), path);

        Result todo = root.Run({QStringLiteral("--todo"), QStringLiteral("X.example")});
        QCOMPARE(todo.status, 0);
        // The list of operations goes to standard output, the log of a real run to standard error;
        // the tests read one or the other accordingly.
        QVERIFY(todo.out.startsWith(QStringLiteral("X.example\n")));
        QVERIFY(!todo.out.contains(QStringLiteral("EXPORT")));

        // The page is in the snapshot but no longer in the local folder, which makes an erasure on
        // the far side out of it. One page is not enough to be refused as a mass erasure, so the
        // run still ends with 0.
        QFile(QString::fromStdString(root.Path("root/0 example/local/about.html"))).remove();
        todo = root.Run({QStringLiteral("--todo"), QStringLiteral("X.example")});
        QVERIFY(todo.out.contains(QStringLiteral("ERASE FAR about.html")));
        Result second = root.Run({QStringLiteral("X.example")});
        QCOMPARE(second.status, 0);
        QVERIFY(Sent(second.err).empty());
        QVERIFY(!fs::exists(root.Path("root/0 example/server/example/about.html")));
    }

    // A page changed on the server since the last run is left alone, and the run says so by
    // its exit status.
    void aConflictEndsWithStatus7() {
        Installation root;
        QVERIFY(root.Ok());
        // This run puts the page on both sides and into the snapshot; without it there would be no
        // earlier state to tell the change on the server by.
        QCOMPARE(root.Run({QStringLiteral("X.example")}).status, 0);
        const std::string far = root.Path("root/0 example/server/example/about.html");
        const std::string local = root.Path("root/0 example/local/about.html");
        std::ofstream(far, std::ios::trunc) << "<p>fixed on the server by someone else</p>\n";
        std::ofstream(local, std::ios::trunc) << "<p>edited here</p>\n";
        // An hour ahead leaves no doubt that the local page is newer, however soon after the first
        // run it is written.
        fs::last_write_time(local, fs::file_time_type::clock::now() + std::chrono::hours(1));
        const Result run = root.Run({QStringLiteral("X.example")});
        QCOMPARE(run.status, 7);
        QVERIFY2(run.err.contains(QStringLiteral("conflict")), qPrintable(run.err));
        // The status alone would not show that the page survived, so its text is read back.
        std::ifstream in(far);
        const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QCOMPARE(QString::fromStdString(kept), QStringLiteral("<p>fixed on the server by someone else</p>\n"));
    }

    // A dry run prints every operation, past the length the window's to-do box holds.
    void dryRunListsEveryOperation() {
        Installation root;
        QVERIFY(root.Ok());
        const std::string local = root.Path("root/0 example/local/");
        constexpr int kFiles = 800;
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(local + "page-with-a-rather-long-name-" + std::to_string(i) + ".html") << i;
        const Result todo = root.Run({QStringLiteral("--todo"), QStringLiteral("X.example")});
        QCOMPARE(todo.status, 0);
        // From the arrow to the line end a three-digit page takes 41 characters. 800 lines make
        // 32800, less 110 for the shorter numbers: 32690, above the limit even without the text
        // before the arrow.
        QVERIFY(todo.out.size() > 32256);
        // An exact count, so an operation listed twice fails as well as a lost one.
        QCOMPARE(todo.out.count(QStringLiteral("-> page-with-a-rather-long-name-")), kFiles);
        QVERIFY(todo.out.contains(QStringLiteral("-> page-with-a-rather-long-name-799.html\n")));
    }

    void ftpRunAndFailedLogin() {
        auto server = Server();
        if (!server) QSKIP("no pyftpdlib");
        Installation root;
        QVERIFY(root.Ok());
        MakeSite(root.Path("site"), 5, 1000);
        // Both entries use the same server and folder and differ only in the password, so the
        // login alone explains the different results.
        root.AddFtpEntry("good", *server, server->Password(), root.Path("site"));
        root.AddFtpEntry("bad", *server, "wrong", root.Path("site"));
        Result good = root.Run({QStringLiteral("good")});
        QCOMPARE(good.status, 0);
        QCOMPARE(Sent(good.err).size(), 5u);
        for (int i = 0; i < 5; ++i)
            QVERIFY(fs::is_regular_file(server->Site() / ("f" + std::to_string(i) + ".gif")));
        Result bad = root.Run({QStringLiteral("bad")});
        QCOMPARE(bad.status, 1);
        // The log's last line says the run failed, not that a connection closed.
        QCOMPARE(bad.err.trimmed().split(u'\n').last(),
                 QString::fromStdString(FormatText(LoadText(1990), "bad")));
        QVERIFY(!bad.err.contains(QStringLiteral("wrong")));  // never the password
    }

    // Status 2 stands for a well-formed command whose entry cannot be run, 3 for arguments that
    // make no valid request, or for a window without a display.
    void commandLineAndEntriesThatCannotBeRun_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("no such entry") << QStringList{QStringLiteral("nothere")} << 2;
        QTest::newRow("the system folder is no entry") << QStringList{QStringLiteral("0 0systeme")} << 2;
        QTest::newRow("dry run of no entry")
            << QStringList{QStringLiteral("--todo"), QStringLiteral("nothere")} << 2;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 3;
        QTest::newRow("two entries") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 3;
        QTest::newRow("dry run without entry") << QStringList{QStringLiteral("--todo")} << 3;
        QTest::newRow("option without entry") << QStringList{QStringLiteral("--allow-mass-erase")} << 3;
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
        QTest::newRow("window without a display") << QStringList{} << 3;
    }
    void commandLineAndEntriesThatCannotBeRun() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        // Static, so all rows share one installation and only the first pays for it. No row runs
        // an entry, so none leaves traces for the next.
        static Installation root;
        QVERIFY(root.Ok());
        const Result r = root.Run(arguments);
        QCOMPARE(r.status, status);
        if (status == 0) {
            QVERIFY(r.out.contains(QStringLiteral("Exit statuses:")));
            // The usage line names every option described under it.
            const QString usage = r.out.section(u'\n', 0, 0);
            for (const char* option : {"--todo", "--install", "--allow-mass-erase", "--save-every"})
                QVERIFY2(usage.contains(QLatin1String(option)), option);
        } else
            QVERIFY(!r.err.isEmpty());
        if (arguments.isEmpty()) QCOMPARE(r.err.count(u'\n'), 1);  // the hint, and no more
    }

    void aRootNeverInstalledSaysSo() {
        // Ok() then speaks of the copy alone. The expected 6 differs from the 2 of an unknown
        // entry.
        Installation root(false);
        QVERIFY(root.Ok());
        const Result r = root.Run({QStringLiteral("X.example")});
        QCOMPARE(r.status, 6);
        QVERIFY(r.err.contains(root.Root()));
    }

    void aSecondWriterIsRefused() {
        Installation root;
        QVERIFY(root.Ok());
        // Held by this process until the test function ends, so it covers both runs below.
        EntryLock window;  // as an open window holds it
        QCOMPARE(window.Acquire(root.RootPath() + "/X.example/plok"), LockResult::Held);
        const Result r = root.Run({QStringLiteral("X.example")});
        QCOMPARE(r.status, 4);
        // The refusal names the process that holds the lock, which is this test.
        QVERIFY(r.err.contains(QString::number(QCoreApplication::applicationPid())));
        QVERIFY(!fs::exists(root.Path("root/0 example/server/example/index.html")));
        // The dry run only reads: it runs beside the writer.
        QCOMPARE(root.Run({QStringLiteral("--todo"), QStringLiteral("X.example")}).status, 0);
    }

    // SIGTERM: stopped as Cancel stops it, the snapshot saved, a status that says so.
    void sigtermStopsTheRunAndSavesTheSnapshot() {
        auto server = Server(kSlowStoreMs);
        if (!server) QSKIP("no pyftpdlib");
        Installation root;
        QVERIFY(root.Ok());
        MakeSite(root.Path("site"), kSlowFiles, kSlowFileBytes);
        root.AddFtpEntry("slow", *server, server->Password(), root.Path("site"));
        auto process = root.Start({QStringLiteral("slow")});
        QString err;
        QVERIFY(WaitUntil(
            [&] {
                // Reading empties the process's buffer, so the pieces are gathered in err and the
                // whole is searched again; a line may arrive in two parts.
                err += QString::fromUtf8(process->readAllStandardError());
                // The third line only announces its file, so the snapshot is later asked for no
                // more than two.
                return Sent(err).size() >= 3;
            },
            30000));
        ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
        const Result r = Installation::Finish(*process, 30000);
        QCOMPARE(r.status, 128 + SIGTERM);
        const std::set<std::string> known = KnownFar(root.RootPath() + "/slow/plok");
        QVERIFY(known.size() >= 2);
        // Fewer than all 12 shows that the run was stopped half-way and did not just finish.
        QVERIFY(known.size() < static_cast<std::size_t>(kSlowFiles));
    }

    // SIGKILL half-way: what the saves during the run recorded is not sent again.
    void killedHalfWayDoesNotSendAgain() {
        auto server = Server(kSlowStoreMs);
        if (!server) QSKIP("no pyftpdlib");
        Installation root;
        QVERIFY(root.Ok());
        constexpr int kFiles = kSlowFiles;
        MakeSite(root.Path("site"), kFiles, kSlowFileBytes);
        root.AddFtpEntry("slow", *server, server->Password(), root.Path("site"));
        const std::string plok = root.RootPath() + "/slow/plok";
        auto process =
            root.Start({QStringLiteral("--save-every"), QStringLiteral("0.2"), QStringLiteral("slow")});
        // Watches the snapshot on disk instead of the log, because only what was saved can survive
        // SIGKILL.
        QVERIFY(WaitUntil([&] { return KnownFar(plok).size() >= 3; }, 30000));
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        // The snapshot is read again only after the process is gone: another save may have come
        // between the last look and the signal.
        process->waitForFinished();
        const std::set<std::string> known = KnownFar(plok);
        QVERIFY(known.size() < static_cast<std::size_t>(kFiles));

        const Result again = root.Run({QStringLiteral("slow")});
        QCOMPARE(again.status, 0);
        const std::set<std::string> sent = Sent(again.err);
        for (const std::string& name : known) QVERIFY2(!sent.count(name), name.c_str());
        // A file is either recorded or sent again: with 4 known, 8 must be sent. One that was
        // uploaded but not yet recorded counts among those sent.
        QCOMPARE(sent.size() + known.size(), static_cast<std::size_t>(kFiles));
        QCOMPARE(KnownFar(plok).size(), static_cast<std::size_t>(kFiles));
    }

    // A local folder that is gone (a disk not mounted) never empties the site.
    void aMissingLocalFolderErasesNothing() {
        Installation root;
        QVERIFY(root.Ok());
        QCOMPARE(root.Run({QStringLiteral("X.example")}).status, 0);
        const std::string page = root.Path("root/0 example/server/example/index.html");
        QVERIFY(fs::exists(page));
        // Renamed, not deleted, so the path is missing while the entry and its snapshot still
        // expect it.
        fs::rename(root.Path("root/0 example/local"), root.Path("root/0 example/unmounted"));
        const Result refused = root.Run({QStringLiteral("X.example")});
        QCOMPARE(refused.status, 5);
        QVERIFY(refused.err.contains(QStringLiteral("--allow-mass-erase")));
        QVERIFY(fs::exists(page));
        // Nothing else has changed since the refusal, so the option alone makes the difference.
        const Result meant = root.Run({QStringLiteral("--allow-mass-erase"), QStringLiteral("X.example")});
        QCOMPARE(meant.status, 0);
        QVERIFY(!fs::exists(page));
    }
};

// Creates only a QCoreApplication, so the test needs no display either.
QTEST_GUILESS_MAIN(BatchRunTest)
#include "batch_run_test.moc"
