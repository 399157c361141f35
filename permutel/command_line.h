#pragma once
// The command line of Permutel:
//
//     Permutel [FICHIER.pmt]          the window, with that keys file open
//     Permutel --process FICHIER.pmt  processes the file like "Traiter", without a window
//     Permutel --help
//
// --process prints the status text and one line per failed page to standard output and exits
// with kExitProcessed only when every page was written.

#include <QString>
#include <QStringList>

namespace orv {

inline constexpr int kExitProcessed = 0;
inline constexpr int kExitAccessError = 1;  // some page could not be read or written
inline constexpr int kExitNothingDone = 2;  // the keys file could not be read or has no key
inline constexpr int kExitUsage = 64;

// True when the raw arguments ask for work without a window (--process, --help, --version).
// Decided before any application object exists, so that no display is needed then.
bool WantsConsole(int argc, char** argv);

// Runs the windowless command line; returns the exit status. Needs a QCoreApplication.
int RunConsole(const QStringList& arguments);

struct WindowArguments {
    bool ok = true;
    QString error;     // when !ok
    QString keysFile;  // empty: none
};

// The arguments of the window (Qt's own options already taken out by QApplication).
WindowArguments ParseWindowArguments(const QStringList& arguments);

}  // namespace orv
