#pragma once
// The dialogs of the desktop side with sample contents, for the screenshots (as
// MakeDialogSamples): "properties" (a mixed selection of three pages), "picker" (opened on the
// example site's folder), "options", "tip", "about". Nothing is written, the tips position
// included. User-interface thread only; the caller owns the dialogs.

#include <QList>

class QWidget;

namespace orv {

QList<QWidget*> MakeDesktopDialogSamples(QWidget* parent = nullptr);

}  // namespace orv
