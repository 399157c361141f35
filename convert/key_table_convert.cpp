// The conversion pass: references replaced by their expansions, accents by entities.
//
// A reference is expanded by converting the key's value with the same pass, one work area per
// nesting depth. A key already being expanded further out is refused (written back like an
// undefined name), so a value that refers back to itself ends. An expansion that never met such
// a refusal is the same wherever it is used and is kept for the next reference.
//
// In UTF-8 every mark is two bytes, C2 followed by the Windows-1252 mark byte, and an accented
// letter is C2 or C3 followed by one continuation byte. Neither lead byte can be a continuation
// byte, so a match found by bytes always starts on a character boundary.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "accent_table.h"
#include "key_table.h"

namespace orv {
namespace {

constexpr std::string_view kUnresolved = "######";
constexpr std::size_t kNoLimit = std::string::npos;

// What each byte becomes with accents on, padded to a fixed size, so that every byte is one
// fixed-length move and no branch.
constexpr std::size_t kEntityMax = 8;
struct Spelling {
    char bytes[kEntityMax];
    unsigned char size;
};
constexpr std::array<Spelling, 256> MakeSpellings() {
    const std::array<std::string_view, 256> entities = accent_detail::Make();
    std::array<Spelling, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::string_view e = entities[b];
        if (e.size() > kEntityMax) throw "entity longer than its padded slot";
        if (e.empty()) {
            t[b].bytes[0] = static_cast<char>(b);  // the byte stands for itself
            t[b].size = 1;
            continue;
        }
        for (std::size_t k = 0; k < e.size(); ++k) t[b].bytes[k] = e[k];
        t[b].size = static_cast<unsigned char>(e.size());
    }
    return t;
}
constexpr std::array<Spelling, 256> kSpellings = MakeSpellings();

constexpr std::array<bool, 256> MakeClosers() {
    std::array<bool, 256> c{};
    c[kRefOpen] = c[kRefQuoted] = c[kRefQuotedLine] = true;
    return c;
}
constexpr std::array<bool, 256> kCloser = MakeClosers();

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

constexpr unsigned char kMarkLead = 0xC2;  // UTF-8: the marks are C2 A7, C2 A4, C2 B5

bool IsUtf8(const ConvertOptions& options) {
    return options.encoding == TextEncoding::Utf8;
}

// The opening mark as written in `encoding`.
std::string_view Opener(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? std::string_view("\xC2\xA7") : std::string_view("\xA7");
}

// UTF-8: where the next opening mark starts at or after `i`, or `n`.
std::size_t FindUtf8Opener(const char* p, std::size_t i, std::size_t n) {
    while (i + 1 < n) {
        const void* hit = std::memchr(p + i, kMarkLead, n - i - 1);
        if (hit == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        if (Byte(p[i + 1]) == kRefOpen) return i;
        ++i;
    }
    return n;
}

// UTF-8: the 19 accented characters are U+00A9 ... U+00FF, each C2 or C3 and one byte more.
// A byte that belongs to no UTF-8 character is read as the Windows-1252 byte it is, as a page
// declared UTF-8 but edited in Windows-1252 was always converted.
[[gnu::noinline]] std::size_t CopyWithEntitiesUtf8(const char* p, std::size_t i, std::size_t n,
                                                   std::string& out) {
    constexpr std::size_t kFlushAt = 4096;
    char buffer[kFlushAt + kEntityMax];
    const std::string_view text(p, n);
    std::size_t k = 0;
    while (i < n) {
        const unsigned char b = Byte(p[i]);
        const std::size_t length = b < 0x80 ? 1 : Utf8CharLengthAt(text, i);
        if (length == 2 && b <= 0xC3) {
            const unsigned char c = Byte(p[i + 1]);
            if (b == kMarkLead && c == kRefOpen) break;
            const auto latin = static_cast<unsigned char>(((b & 0x03) << 6) | (c & 0x3F));
            if (AccentTable::HasEntity(latin)) {
                std::memcpy(buffer + k, kSpellings[latin].bytes, kEntityMax);
                k += kSpellings[latin].size;
            } else {
                buffer[k++] = static_cast<char>(b);
                buffer[k++] = static_cast<char>(c);
            }
        } else if (length == 0) {
            std::memcpy(buffer + k, kSpellings[b].bytes, kEntityMax);
            k += kSpellings[b].size;
        } else {
            std::memcpy(buffer + k, p + i, length);
            k += length;
        }
        i += length == 0 ? 1 : length;
        if (k >= kFlushAt) {
            out.append(buffer, k);
            k = 0;
        }
    }
    out.append(buffer, k);
    return i;
}

// Copies text up to the next opening byte, entities in place of accented letters; returns
// where it stopped. Pages are full of accents, so this goes through a small buffer rather than
// appending a few bytes at a time. Kept out of line: its buffer must not sit in every frame of
// a deep nesting.
[[gnu::noinline]] std::size_t CopyWithEntities(const char* p, std::size_t i, std::size_t n,
                                               std::string& out) {
    constexpr std::size_t kFlushAt = 4096;
    char buffer[kFlushAt + kEntityMax];
    std::size_t k = 0;
    for (; i < n; ++i) {
        const unsigned char b = Byte(p[i]);
        if (b == kRefOpen) break;
        std::memcpy(buffer + k, kSpellings[b].bytes, kEntityMax);
        k += kSpellings[b].size;
        if (k >= kFlushAt) {
            out.append(buffer, k);
            k = 0;
        }
    }
    out.append(buffer, k);
    return i;
}

// The reference could not be resolved: Orvesta shows it as written, Permutel marks the place.
void WriteBack(std::string_view name, std::string& out, const ConvertOptions& options) {
    if (options.dialect == KeyDialect::Permutel) {
        out.append(kUnresolved);
        return;
    }
    out.append(Opener(options.encoding));
    out.append(name);
    out.append(Opener(options.encoding));
}

// A reference that never closed: kept as it was (Permutel keeps the name only).
void WriteUnfinished(std::string_view pending, std::string_view name, std::string& out,
                     const ConvertOptions& options) {
    if (options.dialect == KeyDialect::Orvesta) out.append(Opener(options.encoding));
    out.append(pending);
    out.append(name);
}

void AppendQuoted(std::string_view text, std::string& out) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find_first_of("'\\", from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out.push_back('\\');
        out.push_back(text[at]);
        from = at + 1;
    }
    out.append(text.substr(from));
}

void Insert(std::string_view expansion, unsigned char closing, std::string& out) {
    if (closing == kRefOpen) {
        out.append(expansion);
    } else if (closing == kRefQuoted) {
        AppendQuoted(expansion, out);
    } else {
        out.push_back('\n');
        AppendQuoted(expansion, out);
        out.push_back('\n');
    }
}

}  // namespace

std::size_t KeyTable::Convert(std::string_view in, std::string& out, const ConvertOptions& options) {
    if (InCarried(in)) {
        // Converting the carried text itself: it is emptied below, so work on a copy.
        const std::string copy(in);
        return Convert(copy, out, options);
    }
    m_carried.clear();
    return Run(false, {}, in, out, options);
}

std::size_t KeyTable::ConvertContinuing(std::string_view in, std::string& out,
                                        const ConvertOptions& options) {
    if (InCarried(in)) {
        const std::string copy(in);
        return ConvertContinuing(copy, out, options);
    }
    if (m_carried.empty()) return Run(false, {}, in, out, options);
    // The carried name joins the first name bytes of `in` without copying `in` behind it.
    m_pending.assign(m_carried, std::min(m_carried.size(), Opener(options.encoding).size()));
    m_carried.clear();
    return Run(true, m_pending, in, out, options);
}

bool KeyTable::InCarried(std::string_view in) const {
    const std::less<const char*> before;
    return !in.empty() && !m_carried.empty() && !before(in.data(), m_carried.data()) &&
           before(in.data(), m_carried.data() + m_carried.size());
}

std::size_t KeyTable::Run(bool inside, std::string_view pending, std::string_view in, std::string& out,
                          const ConvertOptions& options) {
    const std::size_t before = out.size();
    // Values of the other encoding are expanded in the set of their own.
    for (std::vector<Expansion>& expansions : m_expansions)
        if (expansions.size() != m_keys.size()) expansions.assign(m_keys.size(), Expansion{});
    if (m_expanding.size() != m_keys.size()) m_expanding.assign(m_keys.size(), 0);
    bool guardHit = false;
    (void)Pass(inside, pending, in, out, kNoLimit, 0, guardHit, options);  // no limit: never fails
    return out.size() - before;
}

int KeyTable::ExpansionSet(const ConvertOptions& options) {
    return (options.accents ? 1 : 0) + (options.dialect == KeyDialect::Permutel ? 2 : 0) +
           (IsUtf8(options) ? 4 : 0);
}

void KeyTable::ForgetExpansions() {
    for (auto& set : m_expansions) set.clear();
    m_expanding.clear();
}

bool KeyTable::Pass(bool inside, std::string_view pending, std::string_view in, std::string& out,
                    std::size_t limit, int depth, bool& guardHit, const ConvertOptions& options) {
    const char* p = in.data();
    const std::size_t n = in.size();
    const bool utf8 = IsUtf8(options);
    const std::size_t markBytes = utf8 ? 2 : 1;
    std::size_t i = 0;
    for (;;) {
        if (!inside) {
            if (options.accents) {
                i = utf8 ? CopyWithEntitiesUtf8(p, i, n, out) : CopyWithEntities(p, i, n, out);
            } else {
                std::size_t end = n;
                if (utf8) {
                    end = FindUtf8Opener(p, i, n);
                } else if (const void* hit = i < n ? std::memchr(p + i, kRefOpen, n - i) : nullptr) {
                    end = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
                }
                out.append(p + i, end - i);
                i = end;
            }
            if (out.size() > limit) return false;
            if (i == n) return true;
            i += markBytes;  // the opening mark
            inside = true;
        }

        // Inside a reference: its name is `pending` followed by in[nameStart, j).
        const std::size_t nameStart = i;
        const std::size_t room = kWorkAreaBytes - pending.size();
        const std::size_t scanEnd = n - i > room ? i + room : n;
        const auto closesAt = [&](std::size_t at) {
            return utf8 ? Byte(p[at]) == kMarkLead && at + 1 < n && kCloser[Byte(p[at + 1])] : kCloser[Byte(p[at])];
        };
        std::size_t j = i;
        while (j < scanEnd && !closesAt(j)) ++j;
        const std::string_view tail = in.substr(nameStart, j - nameStart);
        if (j == n) {
            if (depth == 0 && !options.endOfInput) {
                m_carried.assign(Opener(options.encoding));
                m_carried.append(pending);
                m_carried.append(tail);
            } else {
                WriteUnfinished(pending, tail, out, options);
            }
            return out.size() <= limit;
        }
        if (!closesAt(j)) {
            // Longer than any name can be: plain text that happened to contain the opening mark.
            WriteUnfinished(pending, tail, out, options);
        } else {
            std::string_view name = tail;
            if (!pending.empty()) {
                m_nameScratch.assign(pending);
                m_nameScratch.append(tail);
                name = m_nameScratch;
            }
            if (!Reference(name, Byte(p[j + markBytes - 1]), out, depth, guardHit, options)) return false;
            j += markBytes;
        }
        if (out.size() > limit) return false;
        inside = false;
        pending = {};
        i = j;
    }
}

bool KeyTable::Reference(std::string_view name, unsigned char closing, std::string& out, int depth,
                         bool& guardHit, const ConvertOptions& options) {
    if (name.empty()) {
        if (options.dialect == KeyDialect::Permutel) out.append(kUnresolved);
        return true;
    }
    const int slot = name.size() > m_longestName ? -1 : IndexOf(name, options.encoding);
    if (slot < 0) {
        WriteBack(name, out, options);
        return true;
    }
    if (m_expanding[static_cast<std::size_t>(slot)] != 0) {
        guardHit = true;
        WriteBack(name, out, options);
        return true;
    }
    std::string_view expansion;
    if (!Expand(slot, depth, guardHit, options, expansion)) {
        if (depth > 0) return false;  // the outermost reference decides
        WriteBack(name, out, options);
        return true;
    }
    Insert(expansion, closing, out);
    return true;
}

bool KeyTable::Expand(int slot, int depth, bool& guardHit, const ConvertOptions& options,
                      std::string_view& text) {
    const auto index = static_cast<std::size_t>(slot);
    Expansion& known = m_expansions[ExpansionSet(options)][index];
    if (known.known && (depth == 0 || known.contextFree)) {
        text = known.text;
        return !known.overlong;
    }
    while (m_work.size() <= static_cast<std::size_t>(depth)) m_work.emplace_back();
    std::string& work = m_work[static_cast<std::size_t>(depth)];
    work.clear();
    bool refused = false;
    m_expanding[index] = 1;
    // The value is read in its own file's encoding, and the expansion given in the text's.
    ConvertOptions valueOptions = options;
    valueOptions.encoding = m_keys[index].encoding;
    bool ok = Pass(false, {}, m_keys[index].value, work, kWorkAreaBytes, depth + 1, refused, valueOptions);
    m_expanding[index] = 0;
    if (ok && valueOptions.encoding != options.encoding) {
        m_converted.clear();
        AppendConverted(work, valueOptions.encoding, options.encoding, options.accents, m_converted);
        work.swap(m_converted);
        ok = work.size() <= kWorkAreaBytes;
    }
    if (refused) guardHit = true;
    // Used directly in the text, the keys being expanded are always none, so that result holds
    // for every later direct use too.
    if (depth == 0 || !refused) {
        known.known = true;
        known.contextFree = !refused;
        known.overlong = !ok;
        known.text.clear();
        if (ok) known.text.swap(work);
        text = known.text;
    } else {
        text = work;
    }
    return ok;
}

}  // namespace orv
