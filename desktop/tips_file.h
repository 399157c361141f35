#pragma once
// The tips file "0 0systeme/<language code>/Vasko.tip": one tip per line, read from run to run
// at the position the settings keep.
//
// A line that begins with a blank, a tab, a CR, a LF or ';' is a comment or empty; any other is
// a tip, shown up to its first CR or LF. A line longer than kTipPieceLength bytes is read in
// pieces of that length (never splitting a UTF-8 character), each judged as a line of its own.
// The settings store keeps the byte position after the last tip shown and the file's modification
// stamp; a file whose stamp changed starts again at its first tip. Those values are handed in and
// taken back by the caller: nothing here touches the settings.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// "Tips file does not exist in the prescribed folder"
inline constexpr int kTextNoTipsFile = 563;
// "Trouble reading the tips file"
inline constexpr int kTextTipsTrouble = 564;
inline constexpr std::size_t kTipPieceLength = 999;
// Only this much of a tips file is read, up to its last whole line within it.
inline constexpr std::size_t kMaxTipsFileSize = 1024 * 1024;

std::string TipsFilePath(const std::string& root, const std::string& languageCode);

// `time` in local time as the C runtime's ctime writes it, without the line feed:
// "Wed Jun 30 21:49:08 1993" (English names whatever the locale).
std::string CTimeText(std::time_t time);

struct TipPick {
    std::string text;            // empty when the file holds no tip
    std::uint64_t position = 0;  // just after the tip (the end of the file when none)
};

// The first tip at or after byte `position` of `file`; at the end of the file the search goes on
// from its start, and after a whole pass more without a tip it gives an empty text.
TipPick NextTip(std::string_view file, std::uint64_t position);

// The tips of one showing of the tip dialog.
class TipReader {
public:
    // Reads the file at `path`. A file whose stamp is not `storedStamp` (or when none is
    // stored) starts at its first tip; otherwise the search starts at `storedPosition`. A
    // position that cannot be taken (negative) shows kTextTipsTrouble and starts at 0.
    TipReader(const std::string& path, std::int64_t storedPosition, const std::optional<std::string>& storedStamp);

    // False when the file could not be read: then Text() is kTextNoTipsFile's and there is no
    // next tip.
    bool IsOpen() const { return m_open; }
    // The tip shown, or the text of MessageId() when that is not 0.
    const std::string& Text() const { return m_text; }
    int MessageId() const { return m_message; }
    // Shows the following tip.
    void Next();

    // What the settings keep, when IsOpen(): the file's stamp (store it at once: it is the
    // file's as read now) and the position after the tip shown (store it when the dialog goes).
    const std::string& Stamp() const { return m_stamp; }
    std::int64_t Position() const { return static_cast<std::int64_t>(m_position); }

private:
    void Show(int textId);
    std::string m_file;
    std::string m_stamp;
    std::string m_text;
    std::uint64_t m_position = 0;
    int m_message = 0;
    bool m_open = false;
};

}  // namespace orv
