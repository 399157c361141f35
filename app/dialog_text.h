#pragma once
// Numbered texts for widgets: the text of `id` in the current language as a QString (empty when
// the table has none), and the same with its first "%s" filled.

#include <QString>

#include "texts.h"

namespace orv {

inline QString DialogText(int id) {
    return QString::fromStdString(LoadText(id));
}

inline QString DialogTextFormat(int id, const QString& value) {
    return QString::fromStdString(FormatText(LoadText(id), value.toStdString()));
}

}  // namespace orv
