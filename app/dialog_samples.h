#pragma once
// The program's dialogs filled with sample content, for the screenshots: each is a top-level
// dialog (not shown) whose objectName names it ("message", "name", "busy", "confirm",
// "connections", "transfer", and those of MakeDesktopDialogSamples). Built in the current
// language; the connection manager lists the entries of the application root as it is. Nothing runs and nothing is written.
// User-interface thread only; the caller owns the dialogs.

#include <QList>

class QWidget;

namespace orv {

QList<QWidget*> MakeDialogSamples(QWidget* parent = nullptr);

}  // namespace orv
