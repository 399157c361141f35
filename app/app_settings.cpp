#include "app_settings.h"

#include <QSettings>

namespace orv {

namespace {

QSettings& Store() {
    static QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenhold"),
                           QStringLiteral("Orvesta"));
    return store;
}

QString Key(const QString& section, const QString& key) { return section + u'/' + key; }

}  // namespace

int SettingsStore::ReadInt(const QString& section, const QString& key, int fallback) {
    bool ok = false;
    const int value = Store().value(Key(section, key)).toInt(&ok);
    return ok ? value : fallback;
}

QString SettingsStore::ReadString(const QString& section, const QString& key, const QString& fallback) {
    const QVariant value = Store().value(Key(section, key));
    return value.isValid() ? value.toString() : fallback;
}

void SettingsStore::WriteInt(const QString& section, const QString& key, int value) {
    Store().setValue(Key(section, key), value);
}

void SettingsStore::WriteString(const QString& section, const QString& key, const QString& value) {
    Store().setValue(Key(section, key), value);
}

void LoadSettings(AppSettings& s) {
    const QString memo = QStringLiteral("MEMO");
    s.langue = SettingsStore::ReadInt(memo, QStringLiteral("langue"), s.langue);
    s.menum = SettingsStore::ReadInt(memo, QStringLiteral("menum"), s.menum);
    s.menuc = SettingsStore::ReadInt(memo, QStringLiteral("menuc"), s.menuc);
    s.patois = SettingsStore::ReadString(memo, QStringLiteral("patois"), s.patois);
    s.dossNom = SettingsStore::ReadString(memo, QStringLiteral("doss_nom"), s.dossNom);
    s.racpseudoftp = SettingsStore::ReadString(memo, QStringLiteral("racpseudoftp"), s.racpseudoftp);
    s.barre = SettingsStore::ReadInt(memo, QStringLiteral("barre"), s.barre);
}

void SaveSettings(const AppSettings& s) {
    const QString memo = QStringLiteral("MEMO");
    SettingsStore::WriteInt(memo, QStringLiteral("langue"), s.langue);
    SettingsStore::WriteInt(memo, QStringLiteral("menum"), s.menum);
    SettingsStore::WriteInt(memo, QStringLiteral("menuc"), s.menuc);
    SettingsStore::WriteString(memo, QStringLiteral("patois"), s.patois);
    SettingsStore::WriteString(memo, QStringLiteral("doss_nom"), s.dossNom);
    SettingsStore::WriteString(memo, QStringLiteral("racpseudoftp"), s.racpseudoftp);
    SettingsStore::WriteInt(memo, QStringLiteral("barre"), s.barre);
    Store().sync();
}

}  // namespace orv
