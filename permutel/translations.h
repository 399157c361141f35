#pragma once
// Permutel speaks French whatever the user's locale, and so do Qt's own texts in it: the file
// dialog and standard buttons (Qt's French translations, when installed), the --help
// boilerplate and the command-line errors (our own texts, always there).

#include <QString>

namespace orv {

// Makes French the default locale and installs the translators on the running application.
// `folder` holds Qt's translation files (Qt's own translations folder when empty). Returns
// whether Qt's French translations were found: without them Qt's window texts stay English,
// which is no failure, and the command line is French all the same.
bool InstallFrenchTranslations(const QString& folder = {});

}  // namespace orv
