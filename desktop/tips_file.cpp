/*
 * Finds the next tip in a tips file, going on from a stored byte position. TipReader loads the
 * file and drops the position when the file's time stamp has changed; Next then has NextTip walk
 * the file piece by piece until one qualifies. The position kept is the one just past the tip
 * shown.
 */
#include "tips_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "atomic_file.h"
#include "texts.h"

namespace orv {

namespace {

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// End of the piece read from `p`: through its LF, or kTipPieceLength bytes, or the end.
std::size_t PieceEnd(std::string_view file, std::size_t p) {
    const std::size_t limit = p + kTipPieceLength;
    const std::size_t lf = file.find('\n', p);
    if (lf != std::string_view::npos && lf < limit) return lf + 1;
    if (limit >= file.size()) return file.size();
    // Steps back so that a UTF-8 character is not split: if C3 A9 straddles the limit, the piece
    // ends before C3. Stopping at p + 1 keeps the piece from being empty.
    std::size_t end = limit;
    while (end > p + 1 && IsContinuation(file[end])) --end;
    return end;
}

bool IsTip(std::string_view piece) {
    // The piece must not be empty, as front() is undefined then.
    const char c = piece.front();
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';';
}

}  // namespace

std::string TipsFilePath(const std::string& root, const std::string& languageCode) {
    return root + "/0 0systeme/" + languageCode + "/Vasko.tip";
}

std::string CTimeText(std::time_t time) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (!::localtime_r(&time, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11)
        return {};
    char text[64];
    // The layout of ctime without its newline; %3d pads the day, as in "Jan  5".
    std::snprintf(text, sizeof text, "%s %s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday], kMonths[tm.tm_mon],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return text;
}

TipPick NextTip(std::string_view file, std::uint64_t position) {
    std::size_t p = position < file.size() ? static_cast<std::size_t>(position) : file.size();
    bool wrapped = false;
    while (true) {
        if (p >= file.size()) {
            // Reaching the end a second time means that the whole file holds no tip; an empty file
            // ends here too.
            if (wrapped) return {{}, file.size()};
            wrapped = true;
            p = 0;
            continue;
        }
        const std::size_t end = PieceEnd(file, p);
        const std::string_view piece = file.substr(p, end - p);
        p = end;
        if (IsTip(piece)) return {std::string(piece.substr(0, piece.find_first_of("\r\n"))), p};
    }
}

TipReader::TipReader(const std::string& path, std::int64_t storedPosition,
                     const std::optional<std::string>& storedStamp) {
    struct stat st {};
    bool tooLarge = false;
    if (::stat(path.c_str(), &st) != 0 || !ReadFilePrefix(path, kMaxTipsFileSize, m_file, &tooLarge)) {
        Show(kTextNoTipsFile);
        return;
    }
    // A piece of a line cut by the limit would show as a tip of its own.
    if (tooLarge) {
        const std::size_t lf = m_file.rfind('\n');
        if (lf != std::string::npos) m_file.resize(lf + 1);
    }
    m_open = true;
    m_stamp = CTimeText(st.st_mtime);
    // This comes before the sign test, so a negative position is reported only when the stamp
    // still matches.
    if (!storedStamp || *storedStamp != m_stamp) storedPosition = 0;
    if (storedPosition < 0) {
        Show(kTextTipsTrouble);
        return;
    }
    m_position = static_cast<std::uint64_t>(storedPosition);
    Next();
}

void TipReader::Next() {
    if (!m_open) return;
    TipPick pick = NextTip(m_file, m_position);
    m_text = std::move(pick.text);
    m_position = pick.position;
    // Zero marks m_text as a tip and not a numbered message.
    m_message = 0;
}

void TipReader::Show(int textId) {
    m_message = textId;
    m_text = LoadText(textId);
}

}  // namespace orv
