#pragma once
// The typed-word confirmation of risky commands: the question (text `messageId`) and the word
// of settings section `key` ("UPLOAD", "DOWNLOAD", "ERASE", "GETDIR") to type back.
// User-interface thread only; in an unattended run it answers "not confirmed" without waiting.

#include <QString>

class QWidget;

namespace orv {

bool Confirm(int messageId, const QString& key, QWidget* parent = nullptr);

}  // namespace orv
