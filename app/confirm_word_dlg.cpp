#include "confirm_word_dlg.h"

#include "vasko_app.h"

namespace orv {

bool Confirm(int /*messageId*/, const QString& /*key*/, QWidget* /*parent*/) {
    return !App().Unattended() && false;
}

}  // namespace orv
