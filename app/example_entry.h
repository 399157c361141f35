#pragma once
// The example entry offered at the end of the installation, so that a new user sees a whole
// update without a server of their own: the sample site shipped in the system folder
// ("0 0systeme/example") is copied to "<root>/0 example/local", and the entry keeps it in step
// with "<root>/0 example/server" through local emulation (a drive letter of the "Drives"
// settings section mapped to that folder). Folders whose names begin with "0" are never entries.

#include <QString>

namespace orv {

struct ExampleEntry {
    QString name;  // "<letter>.example"
    QString localFolder;
    QString serverFolder;
    char letter = 0;
};

// The sample site: in the root's system folder, else in `programRoot`'s (a root chosen
// elsewhere at installation has only the system folder its user made).
QString ExampleSampleFolder(const QString& root, const QString& programRoot);

// Makes the example entry below `root` from the sample site in `sample`. Files already in the
// local copy are kept as they are. False, with `error` naming what failed, when the sample is
// missing or a file cannot be written.
bool CreateExampleEntry(const QString& root, const QString& sample, ExampleEntry& made, QString* error);

}  // namespace orv
