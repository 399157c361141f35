#pragma once
// The sealed form in which a password is stored in an entry's parameters file.
//
// Sealing is authenticated encryption with a random key of the user's own, kept in a key file
// that only its owner may read (mode 0600, created with its folder on the first seal). The
// sealed text is kSealPrefix followed by base64 of nonce, cipher text and tag; a stored text
// without the prefix is a plain password written by an earlier version and is taken as it is.
// An empty password stays empty and needs no key.
//
//     std::string stored;
//     if (!SealPassword(entry.password, PasswordKeyPath(), stored, &error)) ...   // never log it
//
// Nothing here logs or prints a password, and error texts never contain one.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::string_view kSealPrefix = "orvseal1:";

// Length of the sealed text of a password of `clearLength` bytes.
std::size_t SealedLength(std::size_t clearLength);
// Longest password whose sealed text has at most `maxStored` characters.
std::size_t MaxSealablePassword(std::size_t maxStored);

bool IsSealed(std::string_view stored);

// "$XDG_CONFIG_HOME/Brenhold/Orvesta.key", with "~/.config" when the variable is unset or not
// an absolute path.
std::string DefaultPasswordKeyPath();
// The key file the parameters file uses; process-wide, set at start-up (tests point it at a
// temporary folder). An empty path restores the default.
void SetPasswordKeyPath(std::string path);
std::string PasswordKeyPath();

// Seals `clear` with the key in `keyPath`, creating the key file when it does not exist yet.
[[nodiscard]] bool SealPassword(std::string_view clear, const std::string& keyPath, std::string& sealed,
                                std::string* error = nullptr);
// Opens a stored text: a sealed one with the key in `keyPath` (never created here), any other
// text as a plain password. Fails on a missing or unsafe key file and on a text that was not
// sealed with this key or was altered.
[[nodiscard]] bool UnsealPassword(std::string_view stored, const std::string& keyPath, std::string& clear,
                                  std::string* error = nullptr);

}  // namespace orv
