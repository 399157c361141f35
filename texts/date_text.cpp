/*
 * Turns a Unix time into a local date string for one of two languages. FormatDateTime breaks the
 * seconds down in the local time zone, then formats them with the locale handle LocaleOf gives, or
 * with fixed digit patterns when that handle is null. HasLanguageLocale tells which of the two
 * ways applies.
 */
#include "date_text.h"

#include <locale.h>

#include <clocale>
#include <cstdio>
#include <ctime>

namespace orv {

namespace {

locale_t Open(const char* const* names) {
    for (; *names; ++names)
        if (locale_t l = newlocale(LC_ALL_MASK, *names, nullptr)) return l;
    return nullptr;
}

// Opened once and kept for the life of the process; null when not installed.
locale_t LocaleOf(Language language) {
    static const char* const kEnglish[] = {"en_US.UTF-8", "en_US.utf8", "en_US", nullptr};
    static const char* const kFrench[] = {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR@euro", "fr_FR", nullptr};
    static const locale_t english = Open(kEnglish);
    static const locale_t french = Open(kFrench);
    return language == Language::French ? french : english;
}

}  // namespace

bool HasLanguageLocale(Language language) {
    return LocaleOf(language) != nullptr;
}

std::string FormatDateTime(std::int64_t seconds, Language language) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The conversion fails when the year does not fit the fields of std::tm; the caller then gets
    // an empty string.
    if (!localtime_r(&t, &local)) return {};
    char buf[128];
    std::size_t n = 0;
    if (locale_t loc = LocaleOf(language)) {
        n = strftime_l(buf, sizeof buf, "%c %p", &local, loc);
    } else if (language == Language::French) {
        n = std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &local);
    } else {
        // %p of the "C" locale is AM/PM already.
        n = std::strftime(buf, sizeof buf, "%m/%d/%Y %I:%M:%S %p", &local);
    }
    // A result too long for buf makes n 0 and leaves buf unspecified, so only n bytes are read.
    std::string out(buf, n);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace orv
