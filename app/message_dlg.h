#pragma once
// The program's message dialog: every message the program shows goes through these. In an
// unattended run the text goes to standard error instead and the run ends (CVaskoApp).
// User-interface thread only.

#include <QString>

class QWidget;

namespace orv {

void ShowMessage(const QString& text, QWidget* parent = nullptr);
void ShowMessageId(int textId, QWidget* parent = nullptr);
// The numbered text with its first "%s" replaced by `argument`.
void ShowMessageFormat(int textId, const QString& argument, QWidget* parent = nullptr);

}  // namespace orv
