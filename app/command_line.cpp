#include "command_line.h"

#include <cstring>

#include "texts.h"

namespace orv {

namespace {

QString Text(int id, const QString& argument = {}) {
    return QString::fromStdString(FormatText(LoadText(id), argument.toStdString()));
}

constexpr int kTextUnknownOption = 3021;
constexpr int kTextNeedsValue = 3022;
constexpr int kTextOneEntryOnly = 3023;
constexpr int kTextEntryNeeded = 3024;
constexpr int kTextWithEntryOnly = 3025;
constexpr int kTextAlone = 3028;

// Starts from a fresh CommandLine, so options parsed before the error do not travel with it.
CommandLine Fail(QString error) {
    CommandLine line;
    line.mode = CommandLine::Mode::Error;
    line.error = std::move(error);
    return line;
}

}  // namespace

// The list must not include the program's own name, which would count as an entry.
CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool todo = false, install = false, help = false, optionsEnded = false;
    QStringList entries;
    QString entryOnlyOption;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A lone dash counts as an entry, and after -- so does everything else, which allows entry
        // names that begin with a dash.
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            entries.append(arg);
            continue;
        }
        if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--help" || arg == u"-h") {
            help = true;
        } else if (arg == u"--install") {
            install = true;
        } else if (arg == u"--todo") {
            todo = true;
        } else if (arg == u"--allow-mass-erase") {
            line.allowMassErase = true;
            entryOnlyOption = arg;
        } else if (arg == u"--save-every" || arg.startsWith(u"--save-every=")) {
            QString value;
            if (arg.contains(u'=')) {
                value = arg.section(u'=', 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            }
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            if (!ok || seconds < 0 || seconds > 86400)
                return Fail(Text(kTextNeedsValue, QStringLiteral("--save-every")));
            // 0.5 becomes 500, and the limit of 86400 gives 86400000, which fits an int.
            line.saveEveryMs = static_cast<int>(seconds * 1000);
            entryOnlyOption = QStringLiteral("--save-every");
        } else {
            return Fail(Text(kTextUnknownOption, arg));
        }
    }
    // Help wins over bad combinations but not over errors the loop has already returned: "--help a
    // b" gives help, "--help --bogus" fails.
    if (help) {
        line.mode = CommandLine::Mode::Help;
        return line;
    }
    if (entries.size() > 1) return Fail(Text(kTextOneEntryOnly, entries.at(1)));
    if (install) {
        if (!entries.isEmpty() || todo || !entryOnlyOption.isEmpty())
            return Fail(Text(kTextAlone, QStringLiteral("--install")));
        line.mode = CommandLine::Mode::Install;
        return line;
    }
    if (todo) {
        if (entries.isEmpty() || entries.first().isEmpty()) return Fail(Text(kTextEntryNeeded));
        line.mode = CommandLine::Mode::Todo;
        line.entry = entries.first();
        return line;
    }
    if (entries.isEmpty()) {
        if (!entryOnlyOption.isEmpty()) return Fail(Text(kTextWithEntryOnly, entryOnlyOption));
        return line;
    }
    // "WPIT", in exactly that case, is the interactive start without the splash picture.
    if (entries.first() == u"WPIT") {
        if (!entryOnlyOption.isEmpty()) return Fail(Text(kTextWithEntryOnly, entryOnlyOption));
        line.splash = false;
        return line;
    }
    if (entries.first().isEmpty()) return Fail(Text(kTextEntryNeeded));
    line.mode = CommandLine::Mode::Batch;
    line.entry = entries.first();
    return line;
}

bool WantsNoWindow(int argc, char** argv) {
    // Every argument but "WPIT" and Qt's own single-dash options means a run without a window
    // (a bad one too: its error must be printed where there is no display).
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "WPIT") == 0) continue;
        if (arg[0] != '-' || arg[1] == '-' || std::strcmp(arg, "-h") == 0) return true;
    }
    return false;
}

}  // namespace orv
