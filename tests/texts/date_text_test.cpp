/*
 * Checks the date and time text for one fixed moment in English and French. Where the machine has
 * a language's locale, the expected text comes from the C library through that locale; elsewhere
 * it is a fixed string of digits. The zone is set to UTC first, since both sides depend on the
 * process's local time.
 */
#include "date_text.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <ctime>

namespace orv {
namespace {

// 2026-12-31 23:59:58 UTC.
constexpr std::int64_t kMoment = 1798761598;

std::string WithLocale(const char* name, const char* format) {
    locale_t loc = newlocale(LC_ALL_MASK, name, nullptr);
    if (!loc) return {};
    std::time_t t = kMoment;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    // strftime_l returns 0 when the text does not fit, which leaves the result empty.
    std::string out(buf, strftime_l(buf, sizeof buf, format, &tm, loc));
    freelocale(loc);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Each language has its own date whether or not its locale is installed here.
TEST(DateText, EachLanguageItsOwnFormEvenWithoutItsLocale) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const struct {
        Language language;
        const char* locale;
        const char* digits;
    } cases[] = {
        {Language::English, "en_US.UTF-8", "12/31/2026 11:59:58 PM"},
        {Language::French, "fr_FR.UTF-8", "31/12/2026 23:59:58"},
    };
    for (const auto& c : cases) {
        const std::string expected = HasLanguageLocale(c.language) ? WithLocale(c.locale, "%c %p") : c.digits;
        EXPECT_EQ(FormatDateTime(kMoment, c.language), expected);
    }
    EXPECT_NE(FormatDateTime(kMoment, Language::English), FormatDateTime(kMoment, Language::French));
}

}  // namespace
}  // namespace orv
