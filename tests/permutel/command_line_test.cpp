// The built program run as a process: `--process` without any display, its output and exit
// codes, and the installed desktop files.
#include "command_line.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace orv {
namespace {

// Returns void because QVERIFY and QCOMPARE leave by a plain return. A failure is recorded against
// the running test, but only this helper is left: the caller goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// "<absent>" stands for a file that cannot be opened, so a table row can expect a page not to be
// written with the same comparison it uses for contents. An empty file gives an empty array and
// stays distinct.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// What is left of one run. The values set here remain when the program did not start, crashed or
// ran too long: -1 and no output.
struct Ran {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// By default a platform that needs a display and no display: only a program that never creates
// a QApplication can run then.
Ran RunPermutel(const QStringList& arguments, const QString& folder, const QString& platform = u"xcb"_s) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is kept, so only the display is taken away. Under a desktop
    // session the inherited variables would let a program that creates a QApplication start
    // anyway, and the test would prove nothing.
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, platform);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(PERMUTEL_BINARY), arguments);
    Ran ran;
    // False covers a program that never started as well as one still running after 60 seconds,
    // which the QProcess destructor then kills. The output can wait until the end because QProcess
    // buffers it meanwhile.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return ran;
    ran.exitCode = process.exitCode();
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

// atEnd() also becomes true on a parse error, so the loop ends on broken XML and hasError() tells
// the two endings apart. Only the syntax is checked, not the element names.
bool WellFormedXml(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) xml.readNext();
    return !xml.hasError();
}

}  // namespace

// Each run gets its own temporary folder, and the program is judged by exit code, output and the
// files it leaves there. QtTest calls a *_data slot first, then the slot of the same name once for
// each row.
class CommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void process_data() {
        QTest::addColumn<QByteArray>("keys");  // written to k.pmt beside cat.txt; empty: none
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // Matched with startsWith, while the two "Has" columns use contains. An empty value
        // matches any output, so an empty cell means that nothing is asked of that stream.
        QTest::addColumn<QByteArray>("outStart");
        QTest::addColumn<QByteArray>("outHas");  // "@" stands for the test's folder
        QTest::addColumn<QByteArray>("errHas");
        QTest::addColumn<QByteArray>("catHtm");

        // Holds no key: rows that need one put "#apport" lines before it, and the "no keys" row
        // uses it as the whole file.
        const QByteArray pair = "#source \"cat.txt\" \"cat.htm\"\n";
        const QStringList process = {u"--process"_s, u"k.pmt"_s};
        const QByteArray absent = "<absent>";
        QTest::newRow("processed") << QByteArray("#apport k\nv\n" + pair) << process << kExitProcessed
                                   << QByteArray("traitement effectu\xC3\xA9\n") << QByteArray()
                                   << QByteArray() << QByteArray("v fin\r\n");
        // The missing page comes first, so cat.htm shows that a failed pair does not stop the ones
        // after it. The exit code still reports the error.
        QTest::newRow("missing page")
            << QByteArray("#apport k\nv\n#source \"gone.txt\" \"g.htm\"\n" + pair) << process
            << kExitAccessError
            << QByteArray("erreur acc\xC3\xA8s aux fichiers\nimpossible de lire \xC2\xAB ")
            << QByteArray("@/gone.txt \xC2\xBB (fichier ou dossier introuvable)\n") << QByteArray()
            << QByteArray("v fin\r\n");
        QTest::newRow("no keys") << pair << process << kExitNothingDone
                                 << QByteArray("il faut ouvrir un fichier\n") << QByteArray() << QByteArray()
                                 << absent;
        // Empty keys mean that k.pmt is not written, yet the arguments name it. The message on
        // standard output is the one for no keys; only standard error names the file.
        QTest::newRow("unreadable keys file")
            << QByteArray() << process << kExitNothingDone << QByteArray("il faut ouvrir un fichier\n")
            << QByteArray() << QByteArray("k.pmt") << absent;
        QTest::newRow("no file") << QByteArray() << QStringList({u"--process"_s}) << kExitUsage
                                 << QByteArray() << QByteArray()
                                 << QByteArray("Valeur manquante apr\xC3\xA8s \xC2\xAB --process \xC2\xBB.\n")
                                 << absent;
        QTest::newRow("unknown option")
            << QByteArray() << QStringList({u"--process"_s, u"k.pmt"_s, u"--bogus"_s}) << kExitUsage
            << QByteArray() << QByteArray() << QByteArray("Option inconnue : \xC2\xAB bogus \xC2\xBB.\n")
            << absent;
        // Run without a display like the other rows, so the help has to be printed before any
        // QApplication exists.
        QTest::newRow("help") << QByteArray() << QStringList({u"--help"_s}) << 0
                              << QByteArray("Utilisation : ")
                              << QByteArray("\n  -h, --help               Affiche cette aide.\n")
                              << QByteArray() << absent;
    }
    void process() {
        QFETCH(QByteArray, keys);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, outStart);
        QFETCH(QByteArray, outHas);
        QFETCH(QByteArray, errHas);
        QTemporaryDir dir;
        // The section sign as the single byte 0xA7. With the key k worth v, the line becomes "v
        // fin" and its end becomes CR LF.
        WriteBytes(dir.filePath(u"cat.txt"_s), "\xA7k\xA7 fin\n");
        if (!keys.isEmpty()) WriteBytes(dir.filePath(u"k.pmt"_s), keys);

        const Ran ran = RunPermutel(arguments, dir.path());
        QTEST(ran.exitCode, "exitCode");
        QVERIFY2(ran.out.startsWith(outStart), ran.out.constData());
        // The folder is put in as file name bytes, since the output is compared as bytes:
        // "@/gone.txt" becomes the full path of gone.txt in this row's folder.
        QVERIFY2(ran.out.contains(outHas.replace('@', QFile::encodeName(dir.path()))), ran.out.constData());
        QVERIFY2(ran.err.contains(errHas), ran.err.constData());
        QTEST(ReadBytes(dir.filePath(u"cat.htm"_s)), "catHtm");
        // A pair whose page cannot be read must not leave an empty output file behind.
        QVERIFY(!QFile::exists(dir.filePath(u"g.htm"_s)));
    }

    // Errors in the window's arguments are said before any window opens, in French too.
    void windowArgumentErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("errHas");
        QTest::newRow("unknown option")
            << QStringList({u"--bogus"_s}) << QByteArray("Option inconnue : \xC2\xAB bogus \xC2\xBB.\n");
        QTest::newRow("two files") << QStringList({u"a.pmt"_s, u"b.pmt"_s})
                                   << QByteArray("Un seul fichier de cl\xC3\xA9s \xC3\xA0 la fois.\n");
    }
    void windowArgumentErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, errHas);
        QTemporaryDir dir;
        // The offscreen platform lets a QApplication start without a display, so a failure here
        // comes from the arguments and not from the missing screen.
        const Ran ran = RunPermutel(arguments, dir.path(), u"offscreen"_s);
        // Had the window opened, the program would wait for a user until the time limit and the
        // code would still be -1.
        QCOMPARE(ran.exitCode, kExitUsage);
        QVERIFY2(ran.err.contains(errHas), ran.err.constData());
    }

    void installLaysOutTheDesktopFiles() {
        QTemporaryDir prefix;
        QProcess install;
        // Installs from the existing build folder into a temporary prefix, so the system's own
        // folders are untouched. Only the permutel component is laid out.
        install.start(QStringLiteral(ORV_CMAKE_COMMAND),
                      {u"--install"_s, QStringLiteral(ORV_BINARY_DIR), u"--prefix"_s, prefix.path(),
                       u"--component"_s, u"permutel"_s});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        const QDir root(prefix.path());
        QVERIFY(QFileInfo(root.filePath(u"bin/Permutel"_s)).isExecutable());
        const QString desktop = root.filePath(u"share/applications/permutel.desktop"_s);
        const QByteArray entry = ReadBytes(desktop);
        // The line feeds on both sides make this match a whole line, so a longer key that ends in
        // "Exec" or extra arguments would not pass.
        QVERIFY(entry.contains("\nExec=Permutel %f\n"));
        QVERIFY(entry.contains("\nMimeType=application/x-permutel-keys;\n"));
        const QString mime = root.filePath(u"share/mime/packages/permutel-keys.xml"_s);
        QVERIFY(WellFormedXml(mime));
        QVERIFY(WellFormedXml(root.filePath(u"share/icons/hicolor/scalable/apps/permutel.svg"_s)));

        const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
        if (!validate.isEmpty()) {
            QProcess check;
            check.start(validate, {desktop});
            QVERIFY(check.waitForFinished(60000));
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        }
        const QString update = QStandardPaths::findExecutable(u"update-mime-database"_s);
        if (!update.isEmpty()) {
            QProcess check;
            // The tool compiles the XML under packages into globs2. Lines there begin with a
            // weight, so the type and pattern are looked for inside the line.
            check.start(update, {root.filePath(u"share/mime"_s)});
            QVERIFY(check.waitForFinished(60000));
            QCOMPARE(check.exitCode(), 0);
            QVERIFY(ReadBytes(root.filePath(u"share/mime/globs2"_s))
                        .contains("application/x-permutel-keys:*.pmt"));
        }
        // QSKIP leaves the test and marks it skipped, so it comes last, after the checks that do
        // not need the tool.
        if (validate.isEmpty()) QSKIP("desktop-file-validate is not installed; the rest was checked");
    }
};

}  // namespace orv

// A QCoreApplication is enough: the windows, if any, belong to the child process.
QTEST_GUILESS_MAIN(orv::CommandLineTest)
#include "command_line_test.moc"
