// The scripts called from any folder: arguments that name files keep naming the caller's files.
// Each script is run from a copy of the project folder whose setup and cmake do nothing, so
// only the script's own handling of folders and arguments is under test.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace orv {
namespace {

// Creates the parent folders, then writes the bytes. The file is closed before its mode is
// changed: the contents are then on disk, and a script still open for writing could not be
// started.
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (executable) QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

}  // namespace

// The project copy and the caller's folder lie side by side in one temporary folder, so a name
// taken relative to the wrong one leaves its file where the last check does not look.
class ScriptsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void argumentsKeepTheirMeaning_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("written");  // in the caller's folder afterwards
        // The file name contains a space, so a script that passes its arguments on unquoted would
        // split it in two. The next row gives the same name joined to its option by "=".
        QTest::newRow("run.sh permutel --process")
            << u"run.sh"_s << QStringList({u"permutel"_s, u"--process"_s, u"mon cat.pmt"_s}) << u"cat.htm"_s;
        QTest::newRow("run.sh permutel --process=")
            << u"run.sh"_s << QStringList({u"permutel"_s, u"--process=mon cat.pmt"_s}) << u"cat.htm"_s;
        QTest::newRow("test.sh --output-log")
            << u"test.sh"_s << QStringList({u"--output-log"_s, u"journal de test.log"_s})
            << u"journal de test.log"_s;
    }
    void argumentsKeepTheirMeaning() {
        QFETCH(QString, script);
        QFETCH(QStringList, arguments);
        QFETCH(QString, written);
        QTemporaryDir dir;
        const QString root = dir.filePath(u"projet"_s);
        const QString caller = dir.filePath(u"ailleurs"_s);
        QVERIFY(QDir().mkpath(caller));
        QVERIFY(QDir().mkpath(root + u"/scripts"_s));
        QVERIFY(
            QFile::copy(QStringLiteral(ORV_SOURCE_DIR "/scripts/") + script, root + u"/scripts/"_s + script));
        WriteFile(root + u"/scripts/setup.sh"_s, "#!/bin/sh\nexit 0\n", true);
        WriteFile(dir.filePath(u"bin/cmake"_s), "#!/bin/sh\nexit 0\n", true);
        QVERIFY(QDir().mkpath(root + u"/build/permutel"_s));
        // The real program, linked at the place in the copy where a build would have put it, since
        // the cmake used here builds nothing.
        QVERIFY(QFile::link(QStringLiteral(PERMUTEL_BINARY), root + u"/build/permutel/Permutel"_s));
        WriteFile(caller + u"/mon cat.pmt"_s, "#apport k\nv\n#source \"cat.txt\" \"cat.htm\"\n");
        WriteFile(caller + u"/cat.txt"_s, "\xA7k\xA7\n");

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A value inherited from the caller's environment could point the script at another build
        // folder than the copy's.
        env.remove(u"BUILD_DIR"_s);
        // Put in front, so the cmake that does nothing is found before the installed one while
        // other tools remain reachable.
        env.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u':' + env.value(u"PATH"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(caller);
        process.start(root + u"/scripts/"_s + script, arguments);
        QVERIFY(process.waitForFinished(120000));
        const QByteArray said = process.readAllStandardOutput() + process.readAllStandardError();
        // Both streams are joined to serve as the failure message, since a script's own complaint
        // is the quickest clue.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, said.constData());
        QVERIFY2(QFile::exists(caller + u'/' + written), said.constData());
    }
};

}  // namespace orv

// The test only starts processes and needs no display of its own.
QTEST_GUILESS_MAIN(orv::ScriptsTest)
#include "scripts_test.moc"
