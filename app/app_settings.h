#pragma once
// The per-user settings of Orvesta: the "MEMO" section held in memory as members, read once at
// start-up and written once at exit, and the small store interface the other sections use when
// they need a value (tips position, the confirmation words, the drive letters of local emulation).
//
// The store is an INI file per user (QSettings, IniFormat, UserScope, "Brenhold", "Orvesta"),
// so $XDG_CONFIG_HOME/Brenhold/Orvesta.ini. Qt writes it whole to a temporary file and renames
// that over the old one, so a crash or a full disk never leaves it half-written.
// User-interface thread only.

#include <QString>
#include <array>
#include <cstdint>

#include "local_far_side.h"

namespace orv {

inline constexpr int kLanguageEnglish = 1033;
inline constexpr int kLanguageFrench = 1036;
inline constexpr int kMenuNoEntryEnglish = 101;
inline constexpr int kMenuNoEntryFrench = 100;
inline constexpr int kMenuEntryEnglish = 99;
inline constexpr int kMenuEntryFrench = 102;

struct AppSettings {
    int langue = kLanguageEnglish;
    int menum = kMenuNoEntryEnglish;
    int menuc = kMenuEntryEnglish;
    QString patois = QStringLiteral("us");
    QString dossNom;
    std::array<int, 6> titre{154, 32, 100, 68, 128, 136};
    int largtr = 256;
    std::array<int, 9> titr{120, 102, 128, 132, 0, 98, 115, 106, 54};
    int shGadg = 1;
    int shTip = 1;
    int hManage = 0;
    int selAllOpt = 0;
    // The application root. Its Windows default ("c:/dodiz") names nothing here: the root is
    // found from the program's place at the first start and stored then.
    QString racpseudoftp;
    // Explorer and browser: xdg-open hands a folder or a page to the desktop's own program.
    QString explorLoc = QStringLiteral("xdg-open");
    QString explorInt = QStringLiteral("xdg-open");
    int barre = 1;
    // 0x00BBGGRR values, as stored.
    std::array<std::uint32_t, 12> koul{11927008, 15400409, 13762264, 16503806, 9693691,  16316551,
                                       10928878, 14610099, 12434943, 7303167,  14148607, 13169911};
};

// The settings store. Reading an absent value gives the default and writes nothing. A write
// reaches the file at once (the confirmation words and the tips position are stored when they
// change, not at exit).
class SettingsStore {
public:
    static int ReadInt(const QString& section, const QString& key, int fallback);
    static QString ReadString(const QString& section, const QString& key, const QString& fallback);
    static void WriteInt(const QString& section, const QString& key, int value);
    static void WriteString(const QString& section, const QString& key, const QString& value);
    // Writes what is pending and reads what another process wrote; false when the file could not
    // be written.
    static bool Sync();
    // The file behind the store (for messages and tests).
    static QString FileName();
};

// Fills `settings` from the "MEMO" section (absent values keep their defaults).
void LoadSettings(AppSettings& settings);
// Writes every "MEMO" key, in the documented order, then the file; false when it failed.
bool SaveSettings(const AppSettings& settings);

// Local emulation: the "Drives" section, letter -> folder.
DriveMap LoadDrives();
void SaveDrive(char letter, const QString& folder);

}  // namespace orv
