#pragma once
// Where Orvesta lives and whether it was installed there: the application root is the folder
// that holds the system folder "0 0systeme", in which the program file itself sits.
//
// The first-run installation is recorded by a file in the system folder of the root it chose
// ("0 0systeme/installed"), so the record goes with the root: a copy of the program in a root
// that was never installed sees a first start, and a program started from elsewhere (a build
// folder) uses the root the settings name when that one is installed.

#include <QString>

namespace orv {

inline constexpr const char* kSystemFolderName = "0 0systeme";
inline constexpr const char* kInstalledRecordName = "installed";
// Created and removed at once to prove that the system folder can be written.
inline constexpr const char* kWriteProbeName = "0 0 0";

// The root of a program file at "<root>/0 0systeme/<program>", or empty when the program's
// folder is not a system folder. Letter case counts (Linux names are case-sensitive).
QString RootFromProgramPath(const QString& programPath);

bool IsInstalledRoot(const QString& root);
// Writes the installation record (atomically).
bool RecordInstallation(const QString& root);
// Creates "<root>/0 0systeme/0 0 0" for writing, then closes and removes it.
bool SystemFolderWritable(const QString& root);
// True when the root holds at least one entry (a folder whose name does not begin with "0").
bool RootHoldsEntries(const QString& root);

// The root to work in: the program's own root when it is installed, else the stored root when
// that is installed; `installed` false means a first start (`root` is then the program's root,
// empty when the program is not in a system folder).
struct RootChoice {
    QString root;
    bool installed = false;
};
RootChoice ChooseRoot(const QString& programPath, const QString& storedRoot);

}  // namespace orv
