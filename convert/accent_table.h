#pragma once
// Accented letters of a Windows-1252 page and the HTML entities sent in their place.
//
// Exactly 19 bytes have an entity: the small accented letters of French and German (a grave ...
// y diaeresis), the copyright sign and the two guillemets. Capital accented letters have none
// and pass unchanged, as does every other byte.
//
//     orv::AccentTable::Entity(0xE9) == "&eacute;"
//     orv::AccentTable::Entity(0xC9).empty()

#include <array>
#include <string_view>

namespace orv {
namespace accent_detail {

constexpr std::array<std::string_view, 256> Make() {
    std::array<std::string_view, 256> t{};
    t[0xE0] = "&agrave;";
    t[0xE2] = "&acirc;";
    t[0xE4] = "&auml;";
    t[0xE7] = "&ccedil;";
    t[0xE8] = "&egrave;";
    t[0xE9] = "&eacute;";
    t[0xEA] = "&ecirc;";
    t[0xEB] = "&euml;";
    t[0xEE] = "&icirc;";
    t[0xEF] = "&iuml;";
    t[0xF4] = "&ocirc;";
    t[0xF6] = "&ouml;";
    t[0xF9] = "&ugrave;";
    t[0xFB] = "&ucirc;";
    t[0xFC] = "&uuml;";
    t[0xFF] = "&yuml;";
    t[0xA9] = "&#169;";
    t[0xAB] = "&#171;";
    t[0xBB] = "&#187;";
    return t;
}

}  // namespace accent_detail

class AccentTable {
public:
    static constexpr int kEntryCount = 19;

    // The entity for `byte`, or an empty view when it has none.
    static constexpr std::string_view Entity(unsigned char byte) { return kTable[byte]; }
    static constexpr bool HasEntity(unsigned char byte) { return !kTable[byte].empty(); }

    // All 256 byte values; an empty view for bytes without an entity.
    static constexpr const std::array<std::string_view, 256>& Table() { return kTable; }

private:
    static constexpr std::array<std::string_view, 256> kTable = accent_detail::Make();
};

}  // namespace orv
