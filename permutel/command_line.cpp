/*
 * Decides from the arguments whether the program runs without a window, and carries out that run.
 * WantsConsole() looks only at the raw arguments; RunConsole() and ParseWindowArguments() then
 * parse them in full, both through Configure(), so that the two paths know the same options.
 * RunConsole() takes a document through opening and processing and turns its final status into the
 * exit status.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "permutel_doc.h"
#include "permutel_texts.h"

using namespace Qt::Literals::StringLiterals;

namespace orv {
namespace {

const QCommandLineOption& ProcessOption() {
    static const QCommandLineOption option(
        u"process"_s, u"Traite FICHIER.pmt comme « Traiter », sans ouvrir de fenêtre."_s, u"FICHIER.pmt"_s);
    return option;
}

void Configure(QCommandLineParser& parser) {
    parser.setApplicationDescription(ptext::CommandLineHelp());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(ProcessOption());
    parser.addPositionalArgument(u"fichier"_s, u"Fichier de clés à ouvrir dans la fenêtre."_s,
                                 u"[FICHIER.pmt]"_s);
}

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

int ExitFor(ProcessStatus status) {
    switch (status) {
        case ProcessStatus::Processed:
            return kExitProcessed;
        case ProcessStatus::AccessError:
            return kExitAccessError;
        // A status other than these two, NoKeys for one, exits with 2.
        default:
            return kExitNothingDone;
    }
}

}  // namespace

bool WantsConsole(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // What follows "--" is a file name, so "Permutel -- --process" opens the window.
        if (arg == "--") break;
        // The "=" in the prefix keeps a longer word such as "--processed" from matching.
        if (arg == "--process" || arg.starts_with("--process=") || arg == "--help" || arg == "-h" ||
            arg == "-?" || arg == "--help-all" || arg == "--version" || arg == "-v") {
            return true;
        }
    }
    return false;
}

int RunConsole(const QStringList& arguments) {
    QCommandLineParser parser;
    Configure(parser);
    // Unlike process(), parse() neither exits on an error nor acts on --help and --version, so
    // both are handled here, before a document is made.
    if (!parser.parse(arguments)) {
        Print(stderr, parser.errorText() + u'\n');
        return kExitUsage;
    }
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s)) parser.showHelp(0);  // exits
    if (parser.isSet(u"version"_s)) parser.showVersion();                            // exits
    // In "--process a.pmt b.pmt" the option takes a.pmt as its value and b.pmt is left over: the
    // run ends with 64 and opens neither.
    if (!parser.positionalArguments().isEmpty()) {
        Print(stderr, u"--process ne prend pas d'autre fichier que le sien.\n"_s);
        return kExitUsage;
    }

    const QString path = parser.value(ProcessOption());
    CPermutelDoc doc;
    // A failed open does not end the run: the status text is still printed, and the document's
    // status picks the exit code.
    if (!doc.OpenDocument(path)) Print(stderr, ptext::CannotOpen(path) + u'\n');
    const LoadResult& loaded = doc.LastLoad();
    if (loaded.keysDropped > 0 || loaded.pairsDropped > 0) {
        Print(stderr, ptext::KeysDropped(loaded.keysDropped, loaded.pairsDropped) + u'\n');
    }
    doc.Process();
    Print(stdout, ptext::StatusText(doc.Status()));
    for (const PageFailure& failure : doc.LastRun().failures)
        Print(stdout, ptext::FailureLine(failure) + u'\n');
    std::fflush(stdout);
    return ExitFor(doc.Status());
}

WindowArguments ParseWindowArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    Configure(parser);
    WindowArguments result;
    if (!parser.parse(arguments)) {
        result.ok = false;
        result.error = parser.errorText();
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.ok = false;
        result.error = u"Un seul fichier de clés à la fois."_s;
        return result;
    }
    if (!files.isEmpty()) result.keysFile = files.front();
    return result;
}

}  // namespace orv
