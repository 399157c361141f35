/*
 * Works out the application root from the program's path and keeps the on-disk record that tells
 * an installed root from a new one. ChooseRoot tries the program's own root, then the stored one,
 * through IsInstalledRoot, which looks for the file that RecordInstallation writes. Nothing is
 * cached: the answers come from the disk at each call.
 */
#include "installation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "atomic_file.h"

namespace orv {

namespace {

QString SystemFolderOf(const QString& root) {
    return root + u'/' + QLatin1String(kSystemFolderName);
}

}  // namespace

// The root is the parent of the program's folder: "/srv/web/0 0systeme/prog" gives "/srv/web".
QString RootFromProgramPath(const QString& programPath) {
    const QFileInfo program(programPath);
    const QDir folder = program.absoluteDir();
    if (folder.dirName() != QLatin1String(kSystemFolderName)) return {};
    QString root = QFileInfo(folder.absolutePath()).absolutePath();
    return root;
}

bool IsInstalledRoot(const QString& root) {
    // Without this an empty root would turn into the path "/0 0systeme/installed" at the top of
    // the file system.
    if (root.isEmpty()) return false;
    return QFileInfo(SystemFolderOf(root) + u'/' + QLatin1String(kInstalledRecordName)).isFile();
}

bool RecordInstallation(const QString& root) {
    const QString path = SystemFolderOf(root) + u'/' + QLatin1String(kInstalledRecordName);
    const QByteArray text = "Orvesta " ORVESTA_VERSION " installed " +
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n';
    return WriteFileAtomically(QFile::encodeName(path).toStdString(),
                               std::string_view(text.constData(), text.size()));
}

bool SystemFolderWritable(const QString& root) {
    QFile probe(SystemFolderOf(root) + u'/' + QLatin1String(kWriteProbeName));
    if (!probe.open(QIODevice::WriteOnly)) return false;
    probe.close();
    return probe.remove();
}

bool RootHoldsEntries(const QString& root) {
    // Hidden folders count too: ".x" is an entry, "0 0systeme" is not.
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : folders)
        if (!name.startsWith(u'0')) return true;
    return false;
}

RootChoice ChooseRoot(const QString& programPath, const QString& storedRoot) {
    const QString own = RootFromProgramPath(programPath);
    if (IsInstalledRoot(own)) return {own, true};
    if (IsInstalledRoot(storedRoot)) return {storedRoot, true};
    return {own, false};
}

}  // namespace orv
