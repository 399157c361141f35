#pragma once
// The 16 keys files opened last, newest first, kept in the per-user settings under the
// organisation "Local AppWizard-Generated Applications", application "permutel", section
// "Recent File List", keys "File1" ... "File16".

#include <QString>
#include <QStringList>

namespace orv {

class RecentFiles {
public:
    static constexpr int kMaxFiles = 16;

    // Reads the list from the settings.
    void Load();
    // Puts `path` first (moving it up if it was listed) and writes the list back.
    void Add(const QString& path);
    // Drops `path` (a file that could no longer be opened) and writes the list back.
    void Remove(const QString& path);

    const QStringList& Files() const { return m_files; }

private:
    void Save() const;

    QStringList m_files;
};

}  // namespace orv
