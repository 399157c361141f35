/*
 * Supplies the French wording of the window and the command line, and turns states, errno values
 * and raw bytes into text that can be shown. The functions keep no state of their own;
 * FailureLine() takes its reason from SystemErrorText(). Menu texts carry an `&` in front of their
 * shortcut letter, while tooltips are plain, so one command can have a text in both namespaces.
 */
#include "permutel_texts.h"

#include <array>
#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace orv::ptext {
namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their own code.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString StatusText(ProcessStatus status) {
    switch (status) {
        case ProcessStatus::NoKeys:
            return u"il faut ouvrir un fichier\n"_s;
        case ProcessStatus::Loaded:
            return u"traitement non encore effectué\n"_s;
        case ProcessStatus::Processed:
            return u"traitement effectué\n"_s;
        case ProcessStatus::AlreadyProcessed:
            return u"traitement déjà effectué\n"_s;
        case ProcessStatus::AccessError:
            return u"erreur accès aux fichiers\n"_s;
    }
    // The switch has no default label, so a compiler that checks enumerations can point out a
    // state without a text. A value that matches no case gives an empty string.
    return {};
}

QString FailureLine(const PageFailure& failure) {
    QString path = QString::fromLocal8Bit(failure.path);
    switch (failure.kind) {
        case PageFailure::Kind::Read:
            // Both values go in through one arg() call, which fills the markers in a single pass.
            // With chained calls, a file named `a%2.htm` would have its own %2 replaced by the
            // reason.
            return u"impossible de lire « %1 » (%2)"_s.arg(path, SystemErrorText(failure.error));
        case PageFailure::Kind::Write:
            return u"impossible d'écrire « %1 » (%2)"_s.arg(path, SystemErrorText(failure.error));
        case PageFailure::Kind::WriteProtected:
            // No errno here: the kind of failure is itself the reason.
            return u"« %1 » est protégé en écriture"_s.arg(path);
    }
    return path;
}

QString SystemErrorText(int error) {
    switch (error) {
        case ENOENT:
            return u"fichier ou dossier introuvable"_s;
        case EACCES:
            return u"permission refusée"_s;
        case EPERM:
            return u"opération non permise"_s;
        case EISDIR:
            return u"c'est un dossier"_s;
        case ENOTDIR:
            return u"un élément du chemin n'est pas un dossier"_s;
        case EROFS:
            return u"système de fichiers en lecture seule"_s;
        case ENOSPC:
            return u"plus de place sur le disque"_s;
        case EDQUOT:
            return u"quota de disque dépassé"_s;
        case ENAMETOOLONG:
            return u"nom trop long"_s;
        case ELOOP:
            return u"trop de liens symboliques"_s;
        case EIO:
            return u"erreur d'entrée-sortie"_s;
        // EMFILE is the limit of this process, ENFILE that of the whole system; the reader is told
        // the same for both.
        case EMFILE:
        case ENFILE:
            return u"trop de fichiers ouverts"_s;
        case ETXTBSY:
        case EBUSY:
            return u"fichier occupé"_s;
        default:
            // Other codes fall back on the C library's message, which may not be French, decoded
            // from the local 8-bit encoding.
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Any encoding but Utf8 is read as Windows-1252, where each byte gives exactly one character; the
// length reserved is therefore the final one.
QString FromPageBytes(std::string_view bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        // Where char is signed, byte 0xE9 would be negative and turn into a wrong character; the
        // cast makes it 233.
        const auto b = static_cast<unsigned char>(c);
        // Outside 0x80..0x9F a Windows-1252 byte equals its Unicode code, so 0xE9 becomes U+00E9
        // directly. Inside, the table decides: 0x80 takes entry 0, U+20AC, and 0x93 takes entry
        // 19, U+201C.
        text += (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(char16_t{b});
    }
    return text;
}

QString AppTitle() {
    return u"permutel"_s;
}
QString DefaultDocName() {
    return u"Perm"_s;
}
QString FileFilter() {
    return u"Fichiers Perm (*.pmt)"_s;
}
QString AboutTitle() {
    return u"A propos de permutel version 0.001"_s;
}
QString AboutText() {
    return u"permutel version 0.001\n\n"
           u"Applique un fichier de clés (.pmt) aux pages du catalogue qu'il désigne.\n\n"
           u"Pensez à associer le type de fichier .pmt à un éditeur de texte pour pouvoir "
           u"modifier les fichiers de clés."_s;
}
QString CannotOpen(const QString& path) {
    return u"Impossible d'ouvrir le fichier « %1 »."_s.arg(path);
}
QString KeysDropped(int keys, int pairs) {
    // Chained arg() calls are enough here: the first fills %1 with digits only, so it cannot bring
    // in another marker before the second fills %2.
    return u"Fichier trop grand : %1 clé(s) au-delà de 1024 et %2 paire(s) au-delà de 256 ont été "
           u"ignorées."_s.arg(keys)
               .arg(pairs);
}
QString CommandLineHelp() {
    // The exit codes are written out in the text, so a change to the program's codes has to be
    // made here too.
    return u"Applique un fichier de clés aux pages du catalogue.\n\n"
           u"Sans option, ouvre la fenêtre (et le fichier de clés donné).\n"
           u"Avec --process, traite le fichier sans fenêtre : affiche l'état du traitement et une "
           u"ligne par page en échec ; code de sortie 0 si le traitement est effectué, 1 en cas "
           u"d'erreur d'accès aux pages, 2 si rien n'a été traité (fichier illisible ou sans clé), "
           u"64 pour une ligne de commande incorrecte."_s;
}

namespace menu {
QString File() {
    return u"&Fichier"_s;
}
QString Open() {
    return u"&Ouvrir..."_s;
}
QString Process() {
    return u"&Traiter"_s;
}
QString RecentNone() {
    return u"Fichier récent"_s;
}
QString Recent(int number, const QString& path) {
    QString shown = path;
    // Qt takes a single `&` in a menu text as the shortcut mark; a doubled one is shown as one
    // `&`, so `R&D.pmt` has to go in as `R&&D.pmt`.
    shown.replace(u'&', u"&&"_s);
    // Entries 1 to 9 get their digit as shortcut, while 12 gives `12 path`, since `&12` would make
    // 1 the shortcut a second time. The path goes in last, so a % sequence in it is not taken for
    // a marker.
    return number < 10 ? u"&%1 %2"_s.arg(number).arg(shown) : u"%1 %2"_s.arg(number).arg(shown);
}
QString Quit() {
    return u"&Quitter"_s;
}
QString View() {
    return u"&Affichage"_s;
}
QString Toolbar() {
    return u"&Barre d'outils"_s;
}
QString Help() {
    return u"&?"_s;
}
QString About() {
    return u"&A propos de permutel..."_s;
}
}  // namespace menu

namespace tip {
QString Open() {
    return u"Ouvrir un fichier de clés"_s;
}
QString Process() {
    return u"procéder aux substitutions dans les fichiers catalogue"_s;
}
QString ReopenLast() {
    return u"Rouvrir le dernier fichier"_s;
}
QString Quit() {
    return u"Quitter permutel"_s;
}
QString About() {
    return u"A propos de permutel"_s;
}
}  // namespace tip

}  // namespace orv::ptext
