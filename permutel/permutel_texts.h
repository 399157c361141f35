#pragma once
// Every text Permutel shows. The program speaks French only, so its texts are fixed here
// rather than in the numbered tables of Orvesta.

#include <QString>
#include <string_view>

#include "catalogue.h"

namespace orv::ptext {

// The first line of the view, "\n" included.
QString StatusText(ProcessStatus status);

// One line (without its end) naming a failed page and why.
QString FailureLine(const PageFailure& failure);
// The reason for an errno value, in French for the errors of reading and writing files.
QString SystemErrorText(int error);

// Bytes of a keys file or a page as text to show (UTF-8 bytes that are not UTF-8 show as the
// replacement character).
QString FromPageBytes(std::string_view bytes, TextEncoding encoding = TextEncoding::Windows1252);

QString AppTitle();        // "permutel"
QString DefaultDocName();  // "Perm"
QString FileFilter();      // "Fichiers Perm (*.pmt)"
QString AboutTitle();
QString AboutText();
QString CannotOpen(const QString& path);
QString KeysDropped(int keys, int pairs);
QString CommandLineHelp();  // the description shown by --help

namespace menu {
QString File();
QString Open();
QString Process();
QString RecentNone();  // the place of the recent files while there are none
QString Recent(int number, const QString& path);
QString Quit();
QString View();
QString Toolbar();
QString Help();
QString About();
}  // namespace menu

namespace tip {
QString Open();
QString Process();
QString ReopenLast();
QString Quit();
QString About();
}  // namespace tip

}  // namespace orv::ptext
