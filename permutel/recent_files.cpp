/*
 * Keeps the list in memory and mirrors it to a per-user INI file, where Add() and Remove() rewrite
 * the whole section. Load() has to run before them, or the first save would replace the stored
 * entries.
 */
#include "recent_files.h"

#include <QSettings>

using namespace Qt::Literals::StringLiterals;

namespace orv {
namespace {

QSettings Store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, u"Local AppWizard-Generated Applications"_s,
                     u"permutel"_s);
}

const QString kSection = u"Recent File List"_s;

QString KeyOf(int index) {
    return u"File%1"_s.arg(index + 1);
}

}  // namespace

void RecentFiles::Load() {
    m_files.clear();
    QSettings settings = Store();
    settings.beginGroup(kSection);
    for (int i = 0; i < kMaxFiles; ++i) {
        const QString path = settings.value(KeyOf(i)).toString();
        // Gaps and repeated paths in the stored section are skipped, so the entries close up.
        if (!path.isEmpty() && !m_files.contains(path)) m_files.append(path);
    }
}

void RecentFiles::Add(const QString& path) {
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > kMaxFiles) m_files.removeLast();
    Save();
}

void RecentFiles::Remove(const QString& path) {
    if (m_files.removeAll(path) > 0) Save();
}

void RecentFiles::Save() const {
    QSettings settings = Store();
    // Without this, a list shrunk from five entries to four would leave the old File5 behind.
    settings.remove(kSection);
    settings.beginGroup(kSection);
    for (int i = 0; i < m_files.size(); ++i) settings.setValue(KeyOf(i), m_files[static_cast<qsizetype>(i)]);
    settings.endGroup();
    settings.sync();
}

}  // namespace orv
