#pragma once
// A substitution keys file (".pmt") and the conversion pass that applies it to a stream of text.
//
// The file defines keys, each with a value:
//
//     | a comment line
//     #apport Name        (also "#fonction ", "#equiv "; the one trailing space is part of it)
//     first line of the value
//     second line         -> value "first line of the value second line"
//     #source "cat.txt" "cat.htm"
//
// A text refers to a key as 0xA7 Name 0xA7 (plain), 0xA7 Name 0xA4 (quoted: ' -> \' and
// \ -> \\) or 0xA7 Name 0xB5 (quoted line: LF, quoted value, LF). Names match without regard to
// the case of ASCII letters; a value is itself converted, so references nest. A reference to a
// key that is already being expanded (a value referring back to itself, directly or through
// other keys) is written back like an undefined name, so expansion always ends.
//
// A text is converted in its own encoding (ConvertOptions::encoding): in Windows-1252 byte by
// byte, in UTF-8 character by character, the marks then being the characters "§", "¤" and "µ".
// A keys file is UTF-8 when it starts with the byte-order mark or is valid UTF-8 holding a
// multi-byte character, Windows-1252 otherwise; each key remembers which. A value converted for
// a text of the other encoding is brought into that text's encoding, and names match across
// the two. No thread safety: one table serves one worker or one document at a time.
//
//     orv::KeyTable table;
//     table.Load("/site/keys.pmt", orv::KeyDialect::Orvesta);   // once per worker
//     std::string out;
//     table.Convert(piece, out, {.accents = true});              // appends to out
//     // out now holds the converted piece; table.CarriedText() an unfinished reference, if any.
//
//     // Permutel: each line on its own, nothing carried to the next one.
//     table.Convert(line, out, {.accents = html, .dialect = orv::KeyDialect::Permutel,
//                               .endOfInput = true});
//
// Misuse to avoid: calling Convert() on the next piece without putting CarriedText() in front
// of it (or using ConvertContinuing(), which does that for you) loses the reference's first
// bytes. StreamConverter (stream_converter.h) runs the whole loop for an upload.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text_encoding.h"

namespace orv {

// The two programs read the same format with small differences:
//  - Orvesta: keyword lines in small letters only, file lines of up to 3,999 bytes; an empty or
//    undefined name is written back (empty: nothing; undefined: 0xA7 name 0xA7).
//  - Permutel: keywords also entirely in capitals ("#APPORT " ...), lines of up to 63,999
//    bytes; an empty or undefined name writes "######"; an unfinished reference flushed at the
//    end of the input writes its name without the opening byte.
enum class KeyDialect { Orvesta, Permutel };

inline constexpr unsigned char kRefOpen = 0xA7;        // opens a reference; also closes it plainly
inline constexpr unsigned char kRefQuoted = 0xA4;      // closes it, value quoted
inline constexpr unsigned char kRefQuotedLine = 0xB5;  // closes it, LF + quoted value + LF

struct KeyDef {
    std::string name;   // as first written, trimmed, never empty
    std::string value;  // trimmed, value lines joined by one space; never holds a line end
    TextEncoding nameEncoding = TextEncoding::Windows1252;  // of the file that first defined it
    TextEncoding encoding = TextEncoding::Windows1252;      // of the value: its file's
};

// An input page and the output page made from it (names as written, relative to the keys file).
struct SourcePair {
    std::string first;
    std::string second;
};

struct LoadResult {
    bool opened = false;   // false: the file could not be opened or read; the table is unchanged
    int keysDropped = 0;   // definitions of new keys beyond kMaxKeys, ignored
    int pairsDropped = 0;  // "#source " pairs beyond kMaxPairs, ignored
};

struct ConvertOptions {
    bool accents = false;                      // accented letters -> HTML entities (AccentTable)
    KeyDialect dialect = KeyDialect::Orvesta;  // how empty and undefined names come out
    // The input ends here: a reference still open at its end is written out (Orvesta: as it
    // was, opening byte included; Permutel: its name only) instead of becoming carried text.
    bool endOfInput = false;
    TextEncoding encoding = TextEncoding::Windows1252;  // of the text converted
};

class KeyTable {
public:
    static constexpr int kMaxKeys = 1024;
    static constexpr int kMaxPairs = 256;
    static constexpr std::size_t kOrvestaLineBytes = 3999;
    static constexpr std::size_t kPermutelLineBytes = 63999;
    // Longest key name read in a text and longest expansion of one reference. A longer name is
    // not a reference: it is written out as it was. A longer expansion is not inserted: the
    // outermost reference is written back as if its name were undefined.
    static constexpr std::size_t kWorkAreaBytes = 63999;

    // Reads a keys file and adds its keys and pairs to the table (a key defined again takes the
    // new value and keeps its slot and first spelling). Call Reset() first for a fresh table.
    // A file that cannot be opened or read changes nothing and says so in `opened`.
    LoadResult Load(const std::string& path, KeyDialect dialect);
    // Same, from the bytes of a keys file already in memory; `opened` is always true.
    LoadResult LoadBytes(std::string_view bytes, KeyDialect dialect);

    // No keys, no pairs, no carried text.
    void Reset();

    // Converts `in` (which starts outside any reference) and appends the result to `out`;
    // returns the number of bytes appended. Afterwards CarriedText() holds the unfinished
    // reference at the end of `in` (0xA7 and the name bytes read so far), or is empty.
    // `in` must not point into `out`; it may be CarriedText() itself.
    std::size_t Convert(std::string_view in, std::string& out, const ConvertOptions& options = {});
    // Same as Convert(CarriedText() + in, ...) without building that string.
    std::size_t ConvertContinuing(std::string_view in, std::string& out, const ConvertOptions& options = {});

    const std::string& CarriedText() const { return m_carried; }
    void ClearCarriedText() { m_carried.clear(); }

    // The key named `name` (ASCII case ignored), or nullptr.
    const KeyDef* Find(std::string_view name, TextEncoding encoding = TextEncoding::Windows1252) const;

    // In order of first definition.
    const std::vector<KeyDef>& Keys() const { return m_keys; }
    const std::vector<SourcePair>& Pairs() const { return m_pairs; }
    int KeyCount() const { return static_cast<int>(m_keys.size()); }
    int PairCount() const { return static_cast<int>(m_pairs.size()); }

private:
    class Reader;  // the file reader (key_table.cpp)

    // A computed expansion of one key. `contextFree`: no reference was refused as already being
    // expanded, so the text is right wherever the key is used; otherwise it is right only for a
    // reference in the converted text itself.
    struct Expansion {
        bool known = false;
        bool contextFree = false;
        bool overlong = false;
        std::string text;
    };

    void DefineKey(std::string_view name, std::string_view value, TextEncoding encoding, LoadResult& result);
    void AddPair(SourcePair pair, LoadResult& result);
    // Looks the name up by its characters (ASCII case ignored); leaves the folded name in
    // m_lookup.
    int IndexOf(std::string_view name, TextEncoding encoding) const;
    void ForgetExpansions();
    static int ExpansionSet(const ConvertOptions& options);
    bool InCarried(std::string_view in) const;

    // The pass (key_table_convert.cpp). Each returns false only when an expansion grows beyond
    // `limit`, which a nested pass hands up to the outermost reference.
    bool Pass(bool inside, std::string_view pending, std::string_view in, std::string& out, std::size_t limit,
              int depth, bool& guardHit, const ConvertOptions& options);
    bool Reference(std::string_view name, unsigned char closing, std::string& out, int depth, bool& guardHit,
                   const ConvertOptions& options);
    bool Expand(int slot, int depth, bool& guardHit, const ConvertOptions& options, std::string_view& text);
    std::size_t Run(bool inside, std::string_view pending, std::string_view in, std::string& out,
                    const ConvertOptions& options);

    std::vector<KeyDef> m_keys;
    std::vector<SourcePair> m_pairs;
    std::unordered_map<std::string, int> m_index;  // name in UTF-8, ASCII letters lowered -> slot
    std::size_t m_longestName = 0;                 // in bytes of m_index; never shorter than as written
    std::string m_carried;

    std::vector<Expansion> m_expansions[8];  // by accents x dialect x encoding; emptied when keys change
    std::vector<unsigned char> m_expanding;  // by slot: being expanded right now
    std::deque<std::string> m_work;          // one work area per nesting depth
    std::string m_pending;                   // the carried name while a continuing call runs
    std::string m_nameScratch;               // a name split between the carried text and the input
    std::string m_converted;                 // an expansion brought into the other encoding
    mutable std::string m_lookup;
};

}  // namespace orv
