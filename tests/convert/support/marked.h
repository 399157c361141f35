#pragma once
// Test texts with readable stand-ins for the reference bytes: '@' = 0xA7 (open, plain close),
// '^' = 0xA4 (quoted close), '~' = 0xB5 (quoted-line close). Accented letters stay hex escapes.

#include <string>
#include <string_view>

namespace orv::test {

inline std::string Marked(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '@')
            c = '\xA7';
        else if (c == '^')
            c = '\xA4';
        else if (c == '~')
            c = '\xB5';
    }
    return out;
}

// The other way, for readable failure messages.
inline std::string Shown(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) {
        if (c == '\xA7')
            c = '@';
        else if (c == '\xA4')
            c = '^';
        else if (c == '\xB5')
            c = '~';
    }
    return out;
}

}  // namespace orv::test
