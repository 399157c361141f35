/*
 * Serves texts by number from two built-in tables and formats numbers for display. The LoadText
 * forms supply the current language, held in one atomic, to LoadTextIn, which searches the parsed
 * table TableOf returns. The tables are const once built, so lookups take no lock of their own.
 */
#include "texts.h"

#include <atomic>
#include <cstdio>

#include "text_table.h"

extern const unsigned char orv_texts_en[];
extern const std::size_t orv_texts_en_size;
extern const unsigned char orv_texts_fr[];
extern const std::size_t orv_texts_fr_size;

namespace orv {

namespace {

std::atomic<Language> g_language{Language::English};

const TextTable& TableOf(Language language) {
    // Parsed once, on first use; function-local statics are thread-safe to initialise.
    static const TextTable en = [] {
        TextTable t;
        t.Parse({reinterpret_cast<const char*>(orv_texts_en), orv_texts_en_size});
        return t;
    }();
    static const TextTable fr = [] {
        TextTable t;
        t.Parse({reinterpret_cast<const char*>(orv_texts_fr), orv_texts_fr_size});
        return t;
    }();
    return language == Language::French ? fr : en;
}

}  // namespace

void SetLanguage(Language language) { g_language.store(language); }
Language CurrentLanguage() { return g_language.load(); }

bool LoadTextIn(Language language, int id, std::string& out) {
    const std::string* text = TableOf(language).Find(id);
    // Overwritten on failure too, so no text of an earlier call remains in out.
    out = text ? *text : std::string{};
    return text != nullptr;
}

bool LoadText(int id, std::string& out) { return LoadTextIn(CurrentLanguage(), id, out); }

std::string LoadText(int id) {
    std::string out;
    LoadText(id, out);
    return out;
}

std::string FormatText(std::string_view pattern, std::string_view value) {
    const auto at = pattern.find("%s");
    if (at == std::string_view::npos) return std::string(pattern);
    std::string out(pattern.substr(0, at));
    out.append(value);
    out.append(pattern.substr(at + 2));
    return out;
}

std::string FormatThousands(std::string_view digits) {
    if (digits.size() < 4) return std::string(digits);
    // The first group takes the digits left over from the threes: 7 digits leave 1, giving
    // "1,234,567". Six leave 0, which becomes 3 so that no comma leads: "123,456".
    std::size_t first = digits.size() % 3;
    if (first == 0) first = 3;
    std::string out(digits.substr(0, first));
    for (std::size_t i = first; i < digits.size(); i += 3) {
        out += ',';
        out += digits.substr(i, 3);
    }
    return out;
}

std::string FormatNumber(std::int64_t value) {
    // The lowest int64 has no positive counterpart, so 1 is added before negating and given back
    // in unsigned arithmetic: -5 becomes -4, 4, then 5.
    if (value < 0) return "-" + FormatThousands(std::to_string(-(value + 1) + 1ULL));
    return FormatThousands(std::to_string(value));
}

std::string FormatSize(double bytes) {
    // The largest double has 309 digits before the point, so the buffer holds any finite value
    // with its sign.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.0f", bytes);
    std::string_view s(buf);
    // The sign is set aside because FormatThousands would count it as a digit: "-123456" would
    // become "-,123,456"... with it, and is "-123,456" without.
    if (!s.empty() && s.front() == '-') return "-" + FormatThousands(s.substr(1));
    return FormatThousands(s);
}

}  // namespace orv
