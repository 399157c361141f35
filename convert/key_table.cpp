// Reading a keys file into a KeyTable, and the table's own bookkeeping.
#include "key_table.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace orv {
namespace {

// Turns the bytes of a keys file into the table's keys and source pairs. Load and LoadBytes settle
// the encoding first, then drive a Reader whose Feed cuts lines, whose Line sorts them into
// keywords and value text, and whose Close passes a finished definition to DefineKey. A definition
// is stored only when the next keyword or Finish closes it, so Finish must follow the last Feed.
// m_keys, m_index and m_longestName change together, and ForgetExpansions must follow a load
// because cached expansions are held by slot.
constexpr std::string_view kDefineKeywords[] = {"#apport ", "#fonction ", "#equiv "};
constexpr std::string_view kDefineKeywordsCaps[] = {"#APPORT ", "#FONCTION ", "#EQUIV "};
constexpr std::string_view kSourceKeyword = "#source ";
constexpr std::string_view kSourceKeywordCaps = "#SOURCE ";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Matches one keyword in small letters, or (Permutel) in capitals; returns what follows it.
bool MatchKeyword(std::string_view line, std::string_view small, std::string_view caps, KeyDialect dialect,
                  std::string_view& rest) {
    // The keyword must open the line and include its trailing space. Mixed case such as "#Apport "
    // matches neither spelling, even for Permutel.
    if (line.starts_with(small) || (dialect == KeyDialect::Permutel && line.starts_with(caps))) {
        // Both spellings have the same length, so the small one's size serves for either.
        rest = line.substr(small.size());
        return true;
    }
    return false;
}

// The text between the first and second double quote, and between the third and fourth.
bool ParsePair(std::string_view text, SourcePair& pair) {
    // For "cat.txt" "cat.htm" the quotes stand at 0, 8, 10 and 18, so the names are the 7 bytes
    // from 1 and the 7 from 11.
    std::size_t q[4];
    std::size_t from = 0;
    for (std::size_t& pos : q) {
        pos = text.find('"', from);
        if (pos == std::string_view::npos) return false;
        from = pos + 1;
    }
    pair.first.assign(text.substr(q[0] + 1, q[1] - q[0] - 1));
    pair.second.assign(text.substr(q[2] + 1, q[3] - q[2] - 1));
    return !pair.first.empty() && !pair.second.empty();
}

}  // namespace

// Collects definitions line by line. Lines are cut like a bounded line read: at most
// `lineBytes` bytes, or up to and including the next LF; the rest of a longer line comes as a
// line of its own.
class KeyTable::Reader {
public:
    Reader(KeyTable& table, KeyDialect dialect, TextEncoding encoding, LoadResult& result)
        : m_table(table), m_dialect(dialect), m_encoding(encoding), m_result(result) {
        m_lineBytes = dialect == KeyDialect::Permutel ? kPermutelLineBytes : kOrvestaLineBytes;
        m_line.reserve(m_lineBytes);
    }

    void Feed(std::string_view bytes) {
        while (!bytes.empty()) {
            // At least 1 here: a full line is ended or split before the loop comes round, so each
            // turn consumes input.
            const std::size_t room = m_lineBytes - m_line.size();
            const std::size_t take = std::min(room, bytes.size());
            const void* lf = std::memchr(bytes.data(), '\n', take);
            if (lf != nullptr) {
                const std::size_t n =
                    static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
                m_line.append(bytes.data(), n);
                bytes.remove_prefix(n);
                EndLine();
            } else {
                m_line.append(bytes.data(), take);
                bytes.remove_prefix(take);
                // With the 3,999 limit, 5,000 bytes and an LF come out as lines of 3,999 and 1,001
                // bytes. If exactly 3,999 bytes precede the LF, the LF forms an empty line, which
                // Line ignores.
                if (m_line.size() == m_lineBytes) SplitLine();
            }
        }
    }

    void Finish() {
        if (!m_line.empty()) EndLine();
        Close();
    }

private:
    // A line as long as a line can be: the rest comes as a line of its own, and a UTF-8
    // character cut there goes whole with the rest.
    void SplitLine() {
        const std::size_t keep =
            m_encoding == TextEncoding::Utf8 ? Utf8CompletePrefix(m_line) : m_line.size();
        // With keep at 0 the whole line would be put back, leaving Feed no room and no way to
        // advance, so the line is ended as it stands.
        if (keep == 0 || keep == m_line.size()) {
            EndLine();
            return;
        }
        // An owned copy, since EndLine clears m_line.
        const std::string rest = m_line.substr(keep);
        m_line.resize(keep);
        EndLine();
        m_line = rest;
    }

    void EndLine() {
        std::string_view text(m_line);
        // Cuts at the first CR as well, so anything after a lone CR inside a line is dropped.
        const std::size_t end = text.find_first_of("\r\n");
        if (end != std::string_view::npos) text = text.substr(0, end);
        Line(text);
        m_line.clear();
    }

    void Line(std::string_view text) {
        // Leaves before the append below, so comment lines and empty lines add no extra space to
        // an open value.
        if (text.empty() || text.front() == '|') return;
        if (const std::size_t bar = text.find('|'); bar != std::string_view::npos) text = text.substr(0, bar);

        std::string_view rest;
        for (std::size_t k = 0; k < std::size(kDefineKeywords); ++k) {
            if (MatchKeyword(text, kDefineKeywords[k], kDefineKeywordsCaps[k], m_dialect, rest)) {
                Close();
                m_open = true;
                // Copied because rest points into m_line, which is cleared once this line is done.
                m_name.assign(rest);
                m_value.clear();
                return;
            }
        }
        if (MatchKeyword(text, kSourceKeyword, kSourceKeywordCaps, m_dialect, rest)) {
            // Ends the open definition even if the pair turns out malformed; text lines after it
            // are ignored until the next define keyword.
            Close();
            SourcePair pair;
            if (ParsePair(Trim(rest), pair)) m_table.AddPair(std::move(pair), m_result);
            return;
        }
        if (m_open) {
            m_value.append(text);
            m_value.push_back(' ');
        }
    }

    void Close() {
        if (!m_open) return;
        m_open = false;
        // A name of blanks only would become an empty key, which no reference can reach.
        const std::string_view name = Trim(m_name);
        if (name.empty()) return;
        // An empty value is still stored, so the key is defined but empty.
        m_table.DefineKey(name, Trim(m_value), m_encoding, m_result);
    }

    KeyTable& m_table;
    KeyDialect m_dialect;
    TextEncoding m_encoding;
    LoadResult& m_result;
    std::size_t m_lineBytes;
    // Bytes of the line not yet ended; kept between Feed calls, so a line may span two blocks.
    std::string m_line;
    bool m_open = false;
    std::string m_name;
    std::string m_value;
};

LoadResult KeyTable::LoadBytes(std::string_view bytes, KeyDialect dialect) {
    LoadResult result;
    result.opened = true;
    // Sniffed before the byte-order mark is removed, as the mark itself tells the encoding.
    const TextEncoding encoding = EncodingSniffer::OfBytes(bytes, false);
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    Reader reader(*this, dialect, encoding, result);
    reader.Feed(bytes);
    reader.Finish();
    ForgetExpansions();
    return result;
}

LoadResult KeyTable::Load(const std::string& path, KeyDialect dialect) {
    LoadResult result;
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) return result;

    std::string block(65536, '\0');
    EncodingSniffer sniff(false);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        sniff.Feed(std::string_view(block.data(), got));
        // A short read means end of file or an error; the ferror check after the loop tells them
        // apart.
        if (got < block.size() || sniff.Decided()) break;
    }
    // The second pass reads from the start again, now with the encoding known for the first line.
    if (std::ferror(file.get()) || std::fseek(file.get(), 0, SEEK_SET) != 0) return result;
    const TextEncoding encoding = sniff.Result();

    // Read into a copy so that a read error half-way leaves the table as it was.
    KeyTable next;
    next.m_keys = m_keys;
    next.m_pairs = m_pairs;
    next.m_index = m_index;
    next.m_longestName = m_longestName;
    {
        Reader reader(next, dialect, encoding, result);
        for (bool first = true;; first = false) {
            const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
            std::string_view piece(block.data(), got);
            if (first && piece.starts_with(kUtf8Bom)) piece.remove_prefix(kUtf8Bom.size());
            reader.Feed(piece);
            if (got < block.size()) break;
        }
        // A fresh result, because the reader may already have counted dropped keys or pairs that
        // were not kept.
        if (std::ferror(file.get())) return LoadResult{};
        reader.Finish();
    }
    m_keys = std::move(next.m_keys);
    m_pairs = std::move(next.m_pairs);
    m_index = std::move(next.m_index);
    m_longestName = next.m_longestName;
    // Run rebuilds the cache by itself only when the number of keys differs, so a mere change of
    // value would leave old expansions in use.
    ForgetExpansions();
    result.opened = true;
    return result;
}

void KeyTable::Reset() {
    m_keys.clear();
    m_pairs.clear();
    m_index.clear();
    m_longestName = 0;
    m_carried.clear();
    ForgetExpansions();
}

void KeyTable::DefineKey(std::string_view name, std::string_view value, TextEncoding encoding,
                         LoadResult& result) {
    const int slot = IndexOf(name, encoding);
    // Tested before the limit, so a known key can still take a new value when the table holds
    // 1,024 keys.
    if (slot >= 0) {
        KeyDef& key = m_keys[static_cast<std::size_t>(slot)];
        key.value.assign(value);
        key.encoding = encoding;
        return;
    }
    if (m_keys.size() >= static_cast<std::size_t>(kMaxKeys)) {
        ++result.keysDropped;
        return;
    }
    // Done before push_back, while the size still equals the new key's slot. No other lookup may
    // come between IndexOf and here, or m_lookup would hold another name.
    m_index.emplace(m_lookup, static_cast<int>(m_keys.size()));  // IndexOf left the folded name
    m_keys.push_back(KeyDef{std::string(name), std::string(value), encoding, encoding});
    m_longestName = std::max(m_longestName, m_lookup.size());
}

void KeyTable::AddPair(SourcePair pair, LoadResult& result) {
    if (m_pairs.size() >= static_cast<std::size_t>(kMaxPairs)) {
        ++result.pairsDropped;
        return;
    }
    // Pairs are not compared, so a repeated one is kept twice.
    m_pairs.push_back(std::move(pair));
}

int KeyTable::IndexOf(std::string_view name, TextEncoding encoding) const {
    m_lookup.clear();
    AppendConverted(name, encoding, TextEncoding::Utf8, false, m_lookup);
    // Bytes of multi-byte characters lie above 0x7F and stay as they are: "CAF" plus 0xE9 in
    // Windows-1252 becomes "caf" C3 A9, while a capital E acute remains a different name.
    for (char& c : m_lookup) c = LowerAscii(c);
    const auto it = m_index.find(m_lookup);
    return it == m_index.end() ? -1 : it->second;
}

const KeyDef* KeyTable::Find(std::string_view name, TextEncoding encoding) const {
    // Conversion to UTF-8 does not shorten a name, so one longer than the longest indexed name
    // cannot match and needs no conversion.
    if (name.size() > m_longestName) return nullptr;
    const int slot = IndexOf(name, encoding);
    // Points into m_keys, so adding keys, loading or Reset can leave the pointer dangling.
    return slot < 0 ? nullptr : &m_keys[static_cast<std::size_t>(slot)];
}

}  // namespace orv
