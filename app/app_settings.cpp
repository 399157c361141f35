/*
 * Keeps the per-user values in one INI store and moves them between it and an AppSettings
 * structure. Access goes through the single QSettings object in Store, with names of the form
 * section/key. SaveSettings sets its values with Put and syncs once at the end, whereas WriteInt
 * and WriteString sync each time. Drive letters have their own section, read as a group by
 * LoadDrives and written singly by SaveDrive.
 */
#include "app_settings.h"

#include <QSettings>

namespace orv {

namespace {

QSettings& Store() {
    static QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenhold"),
                           QStringLiteral("Orvesta"));
    return store;
}

QString Key(const QString& section, const QString& key) {
    return section + u'/' + key;
}

const QString kMemo = QStringLiteral("MEMO");
const QString kDrives = QStringLiteral("Drives");

// Asks for no sync itself, so a caller must do so after its last value, as SaveSettings does.
void Put(const QString& key, const QVariant& value) {
    Store().setValue(Key(kMemo, key), value);
}

// The pattern takes the index: titre%1 with N = 6 covers titre0 to titre5. Each element is its own
// fallback, so one absent width does not disturb the others.
template <std::size_t N>
void ReadWidths(const char* pattern, std::array<int, N>& widths) {
    for (std::size_t i = 0; i < N; ++i)
        widths[i] = SettingsStore::ReadInt(kMemo, QString::fromLatin1(pattern).arg(i), widths[i]);
}

template <std::size_t N>
void WriteWidths(const char* pattern, const std::array<int, N>& widths) {
    for (std::size_t i = 0; i < N; ++i) Put(QString::fromLatin1(pattern).arg(i), widths[i]);
}

}  // namespace

int SettingsStore::ReadInt(const QString& section, const QString& key, int fallback) {
    bool ok = false;
    // An absent key and text that is not an integer both leave ok false, so either one reads as
    // the fallback.
    const int value = Store().value(Key(section, key)).toInt(&ok);
    return ok ? value : fallback;
}

QString SettingsStore::ReadString(const QString& section, const QString& key, const QString& fallback) {
    const QVariant value = Store().value(Key(section, key));
    // A stored empty string is valid and is returned as it is, not replaced by the fallback.
    return value.isValid() ? value.toString() : fallback;
}

void SettingsStore::WriteInt(const QString& section, const QString& key, int value) {
    Store().setValue(Key(section, key), value);
    Store().sync();
}

void SettingsStore::WriteString(const QString& section, const QString& key, const QString& value) {
    Store().setValue(Key(section, key), value);
    Store().sync();
}

bool SettingsStore::Sync() {
    Store().sync();
    return Store().status() == QSettings::NoError;
}

QString SettingsStore::FileName() {
    return Store().fileName();
}

// The fallbacks are the current contents of s, so pass a fresh AppSettings to get the built-in
// defaults; a changed one keeps its own values for absent keys.
void LoadSettings(AppSettings& s) {
    s.langue = SettingsStore::ReadInt(kMemo, QStringLiteral("langue"), s.langue);
    s.menum = SettingsStore::ReadInt(kMemo, QStringLiteral("menum"), s.menum);
    s.menuc = SettingsStore::ReadInt(kMemo, QStringLiteral("menuc"), s.menuc);
    s.patois = SettingsStore::ReadString(kMemo, QStringLiteral("patois"), s.patois);
    s.dossNom = SettingsStore::ReadString(kMemo, QStringLiteral("doss_nom"), s.dossNom);
    ReadWidths("titre%1", s.titre);
    s.largtr = SettingsStore::ReadInt(kMemo, QStringLiteral("largtr"), s.largtr);
    ReadWidths("titr%1", s.titr);
    s.shGadg = SettingsStore::ReadInt(kMemo, QStringLiteral("ShGadg"), s.shGadg);
    s.shTip = SettingsStore::ReadInt(kMemo, QStringLiteral("ShTip"), s.shTip);
    s.hManage = SettingsStore::ReadInt(kMemo, QStringLiteral("HManage"), s.hManage);
    s.selAllOpt = SettingsStore::ReadInt(kMemo, QStringLiteral("SelAllOpt"), s.selAllOpt);
    s.racpseudoftp = SettingsStore::ReadString(kMemo, QStringLiteral("racpseudoftp"), s.racpseudoftp);
    s.explorLoc = SettingsStore::ReadString(kMemo, QStringLiteral("ExplorLoc"), s.explorLoc);
    s.explorInt = SettingsStore::ReadString(kMemo, QStringLiteral("ExplorInt"), s.explorInt);
    s.barre = SettingsStore::ReadInt(kMemo, QStringLiteral("barre"), s.barre);
    for (std::size_t i = 0; i < s.koul.size(); ++i) {
        const int stored =
            SettingsStore::ReadInt(kMemo, QStringLiteral("koul%1").arg(i), static_cast<int>(s.koul[i]));
        // Clears the top byte to keep the 0x00BBGGRR form: a stored -1 becomes 0x00FFFFFF, while
        // 11927008 is unchanged.
        s.koul[i] = static_cast<std::uint32_t>(stored) & 0x00FFFFFFu;
    }
}

bool SaveSettings(const AppSettings& s) {
    Put(QStringLiteral("menum"), s.menum);
    Put(QStringLiteral("menuc"), s.menuc);
    Put(QStringLiteral("langue"), s.langue);
    Put(QStringLiteral("patois"), s.patois);
    Put(QStringLiteral("doss_nom"), s.dossNom);
    Put(QStringLiteral("ShTip"), s.shTip);
    Put(QStringLiteral("ShGadg"), s.shGadg);
    Put(QStringLiteral("HManage"), s.hManage);
    Put(QStringLiteral("SelAllOpt"), s.selAllOpt);
    Put(QStringLiteral("largtr"), s.largtr);
    WriteWidths("titre%1", s.titre);
    WriteWidths("titr%1", s.titr);
    Put(QStringLiteral("racpseudoftp"), s.racpseudoftp);
    Put(QStringLiteral("ExplorLoc"), s.explorLoc);
    Put(QStringLiteral("ExplorInt"), s.explorInt);
    Put(QStringLiteral("barre"), s.barre);
    for (std::size_t i = 0; i < s.koul.size(); ++i)
        Put(QStringLiteral("koul%1").arg(i), static_cast<int>(s.koul[i]));
    return SettingsStore::Sync();
}

DriveMap LoadDrives() {
    DriveMap drives;
    QSettings& store = Store();
    // The group prefixes every key used on the shared store until endGroup, so no SettingsStore
    // call may come in between: MEMO/barre would be looked up as Drives/MEMO/barre.
    store.beginGroup(kDrives);
    const QStringList letters = store.childKeys();
    for (const QString& key : letters) {
        // Takes single ASCII letters and skips other keys. The map uses capitals, so if both d and
        // D are listed, the later one wins.
        if (key.size() != 1 || !key.at(0).isLetter() || key.at(0).unicode() > 0x7F) continue;
        const QString folder = store.value(key).toString();
        if (!folder.isEmpty())
            drives[static_cast<char>(key.at(0).toUpper().unicode())] = folder.toStdString();
    }
    store.endGroup();
    return drives;
}

// Storing an empty folder amounts to removing the drive, since LoadDrives skips empty values.
void SaveDrive(char letter, const QString& folder) {
    SettingsStore::WriteString(kDrives, QString(QChar::fromLatin1(letter)), folder);
}

}  // namespace orv
