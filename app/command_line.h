#pragma once
// The command line of Orvesta, after Qt has taken its own options out of it.
//
//     Orvesta                      the window
//     Orvesta WPIT                 the window without the splash picture
//     Orvesta ENTRY                the unattended update of ENTRY
//     Orvesta --todo ENTRY         the to-do report of ENTRY on standard output, no connection
//     Orvesta --install            the first-run installation with the defaults, no window
//     Orvesta --help
//
// With ENTRY: --allow-mass-erase, --save-every SECONDS. "--" ends the options (for an entry
// whose name begins with "-").

#include <QString>
#include <QStringList>

namespace orv {

struct CommandLine {
    enum class Mode { Interactive, Batch, Todo, Install, Help, Error };
    Mode mode = Mode::Interactive;
    QString entry;       // Batch and Todo
    bool splash = true;  // false for "WPIT"
    bool allowMassErase = false;
    int saveEveryMs = -1;  // -1: the default
    QString error;         // Error: what is wrong, in the current language
};

// `arguments` without the program name.
CommandLine ParseCommandLine(const QStringList& arguments);

// True when `argv` asks for a run without a window of its own (an entry name, --todo,
// --install, --help, or a bad option whose error must be printed); main() uses it before Qt
// starts, to pick the offscreen platform when there is no display.
bool WantsNoWindow(int argc, char** argv);

}  // namespace orv
