/*
 * Sets up an example entry that works without a server: a copy of the sample site, an empty folder
 * standing for the server, a drive letter mapped to that folder, and the saved parameters that
 * join them. CreateExampleEntry does these steps in that order and stops at the first failure,
 * leaving the finished steps in place. A repeated call keeps the files already copied and finds
 * the same letter again through the saved mapping.
 */
#include "example_entry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "app_settings.h"
#include "connection_entry.h"
#include "installation.h"
#include "parameters_file.h"

namespace orv {

namespace {

constexpr const char* kExampleLogin = "example";

// Copies every file of `from` into `to` that `to` does not hold yet.
bool CopyMissing(const QString& from, const QString& to, QString* error) {
    if (!QDir().mkpath(to)) {
        if (error) *error = to;
        return false;
    }
    // Hidden files are not copied, as the filter does not ask for them. Folders are listed too, so
    // empty ones are also made.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        // A file that already exists counts as success and is not overwritten. With `from`
        // "/p/example", the source "/p/example/news/a.html" goes to `to` + "/news/a.html".
        const bool ok = it.fileInfo().isDir() ? QDir().mkpath(target)
                                              : QFileInfo::exists(target) || QFile::copy(source, target);
        if (!ok) {
            if (error) *error = target;
            return false;
        }
        // QFile::copy carries the source's permissions over, so a sample installed read-only would
        // give a copy its owner could not edit. Files that were already there get the same
        // permissions.
        if (!it.fileInfo().isDir())
            QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    return true;
}

// The letter already mapped to `folder`, else the first free one from X down to A.
char LetterFor(const DriveMap& drives, const QString& folder) {
    for (const auto& [letter, mapped] : drives)
        if (QString::fromStdString(mapped) == folder) return letter;
    // X, Y and Z are tried first, then W down to A; a letter is free when FolderOfDrive finds no
    // folder for it.
    for (const char letter : {'X', 'Y', 'Z', 'W', 'V', 'U', 'T', 'S', 'R', 'Q', 'P', 'O', 'N',
                              'M', 'L', 'K', 'J', 'I', 'H', 'G', 'F', 'E', 'D', 'C', 'B', 'A'}) {
        std::string mapped;
        if (!FolderOfDrive(drives, letter, mapped)) return letter;
    }
    // No letter is free; the caller reports this as a failure of "Drives".
    return 0;
}

}  // namespace

QString ExampleSampleFolder(const QString& root, const QString& programRoot) {
    for (const QString& base : {root, programRoot}) {
        QString sample = base + u'/' + QLatin1String(kSystemFolderName) + QStringLiteral("/example");
        // An empty base would give a path starting at the file system's root, so it is passed
        // over.
        if (!base.isEmpty() && QFileInfo(sample).isDir()) return sample;
    }
    return {};
}

bool CreateExampleEntry(const QString& root, const QString& sample, ExampleEntry& made, QString* error) {
    if (!QFileInfo(sample).isDir()) {
        if (error) *error = sample;
        return false;
    }
    made.localFolder = root + QStringLiteral("/0 example/local");
    made.serverFolder = root + QStringLiteral("/0 example/server");
    if (!CopyMissing(sample, made.localFolder, error)) return false;
    if (!QDir().mkpath(made.serverFolder)) {
        if (error) *error = made.serverFolder;
        return false;
    }
    // Chosen after the folders exist, so a failed copy leaves the drive settings untouched.
    made.letter = LetterFor(LoadDrives(), made.serverFolder);
    if (made.letter == 0) {
        if (error) *error = QStringLiteral("Drives");
        return false;
    }
    SaveDrive(made.letter, made.serverFolder);

    ConnectionEntry entry;
    entry.serverUrl = std::string(1, made.letter);
    entry.login = kExampleLogin;
    // Local emulation: the sub-account folder is the login, as the connection manager makes it.
    entry.subAccountFolder = kExampleLogin;
    entry.password = "x";
    entry.localFolder = made.localFolder.toStdString();
    entry.connectionType = CT_LOCAL;
    // With the letter X the entry is named "X.example", and its folder below the root has the same
    // name.
    entry.name = entry.serverUrl + "." + entry.login;
    made.name = QString::fromStdString(entry.name);
    const QString folder = root + u'/' + made.name;
    std::string why;
    if (!QDir().mkpath(folder) || !SaveParameters(entry, root.toStdString(), &why)) {
        // `why` is still empty when the folder itself could not be made, so the folder is named
        // instead.
        if (error) *error = why.empty() ? folder : QString::fromStdString(why);
        return false;
    }
    return true;
}

}  // namespace orv
