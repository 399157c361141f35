#pragma once
// The per-user settings of Orvesta: the "MEMO" section held in memory as members, read once at
// start-up and written once at exit, and the small store interface the other sections use when
// they need a value (tips position, the confirmation words).
//
// The store is an INI file per user (QSettings, IniFormat, UserScope, "Brenhold", "Orvesta").

#include <QString>
#include <array>
#include <cstdint>

namespace orv {

inline constexpr int kLanguageEnglish = 1033;
inline constexpr int kLanguageFrench = 1036;

struct AppSettings {
    int langue = kLanguageEnglish;
    int menum = 101;
    int menuc = 99;
    QString patois = QStringLiteral("us");
    QString dossNom;
    std::array<int, 6> titre{154, 32, 100, 68, 128, 136};
    int largtr = 256;
    std::array<int, 9> titr{120, 102, 128, 132, 0, 98, 115, 106, 54};
    int shGadg = 1;
    int shTip = 1;
    int hManage = 0;
    int selAllOpt = 0;
    QString racpseudoftp;  // the application root; set from the program's place at first start
    QString explorLoc = QStringLiteral("xdg-open");
    QString explorInt = QStringLiteral("xdg-open");
    int barre = 1;
    // 0x00BBGGRR values, as stored.
    std::array<std::uint32_t, 12> koul{11927008, 15400409, 13762264, 16503806, 9693691, 16316551,
                                       10928878, 14610099, 12434943, 7303167,  14148607, 13169911};
};

// The settings store. Reading an absent value gives the default and writes nothing.
class SettingsStore {
public:
    static int ReadInt(const QString& section, const QString& key, int fallback);
    static QString ReadString(const QString& section, const QString& key, const QString& fallback);
    static void WriteInt(const QString& section, const QString& key, int value);
    static void WriteString(const QString& section, const QString& key, const QString& value);
};

// Fills `settings` from the "MEMO" section (absent values keep their defaults).
void LoadSettings(AppSettings& settings);
// Writes every "MEMO" key; the store file is replaced whole, never left half-written.
void SaveSettings(const AppSettings& settings);

}  // namespace orv
