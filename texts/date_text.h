#pragma once
// Dates as the interface shows them: the C library's "%c %p" (the locale's date and time, a
// blank, the morning/afternoon designator) in the locale of the language, English (United
// States) or French (France). Where that locale is not installed the date keeps the language's
// usual order in digits: "12/31/2026 11:59:58 PM", "31/12/2026 23:59:58".

#include <cstdint>
#include <string>

#include "texts.h"

namespace orv {

// `seconds` since 1970, in local time; trailing blanks removed (French has no designator).
std::string FormatDateTime(std::int64_t seconds, Language language);

// Whether the language's own locale is installed (else the digits form above is used).
bool HasLanguageLocale(Language language);

}  // namespace orv
