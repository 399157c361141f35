#pragma once
// Numbered texts of the interface, in the current language, and number formatting.
//
// The tables live in res/texts/<lang>/*.txt and are compiled into the binary. A text missing
// from the current language is empty: there is deliberately no fallback to the other language.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

enum class Language { English, French };

// Process-wide; read from any thread, set by the user-interface thread.
void SetLanguage(Language language);
Language CurrentLanguage();

// The text numbered `id` in the current language, or empty when the table has none.
std::string LoadText(int id);
// Same, and says whether the number exists in the current language.
bool LoadText(int id, std::string& out);
// The text in a given language, whatever the current one is.
bool LoadTextIn(Language language, int id, std::string& out);

// `pattern` with its first "%s" replaced by `value` (the value is never read as a format).
std::string FormatText(std::string_view pattern, std::string_view value);

// Groups a run of decimal digits by threes with ",": "1234567" -> "1,234,567".
std::string FormatThousands(std::string_view digits);
// A whole number, grouped.
std::string FormatNumber(std::int64_t value);
// A size in bytes held as a double, printed without decimals ("%.0f"), then grouped.
std::string FormatSize(double bytes);

}  // namespace orv
