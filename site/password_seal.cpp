/*
 * Turns a password into printable text with AES-256-GCM and back, under a key kept in its own
 * file. SealPassword asks ReadKey for the key and turns to CreateKey only when the file does not
 * exist. UnsealPassword uses ReadKey alone, since a new key could not open an old text. Both
 * authenticate the prefix along with the password, so they must agree on it and on the byte
 * layout. The process-wide path setting is read only by PasswordKeyPath; sealing and opening use
 * the path they are given.
 */
#include "password_seal.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "posix_io.h"

namespace orv {

namespace {

// Also the exact length of the key file: ReadKey refuses a shorter or longer one.
constexpr std::size_t kKeySize = 32;    // AES-256
// Neither cipher set-up passes a nonce length, so this must stay GCM's default of 12.
constexpr std::size_t kNonceSize = 12;  // the GCM standard nonce
constexpr std::size_t kTagSize = 16;

using Key = std::array<unsigned char, kKeySize>;

// Wipes the key from memory whatever way the function that holds it is left.
struct KeyGuard {
    // Filled in place through a reference; a copy made elsewhere would escape the wipe.
    Key key{};
    ~KeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The position of a character is its 6-bit value; Base64Value is the inverse and must change with
// it.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs up to three bytes into 24 bits and emits them six at a time. The single byte 0x4D gives
// the values 19 and 16, then two pads: "TQ==".
std::string EncodeBase64(const std::vector<unsigned char>& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = data.size() - i < 3 ? data.size() - i : 3;
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (n > 1) v |= std::uint32_t{data[i + 1]} << 8;
        if (n > 2) v |= data[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += n > 1 ? kBase64[(v >> 6) & 63] : '=';
        out += n > 2 ? kBase64[v & 63] : '=';
    }
    return out;
}

// Gives -1 for '=' too, which is how DecodeBase64 refuses padding in the first two places of a
// group.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict decoding: whole groups of four, padding only at the end.
bool DecodeBase64(std::string_view text, std::vector<unsigned char>& out) {
    out.clear();
    // Empty text passes and yields no bytes; UnsealPassword's length test then refuses it.
    if (text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            // A character after a pad, as in "TQ=A", is an error.
            if (pad != 0) return false;
            v[k] = Base64Value(c);
            if (v[k] < 0) return false;
        }
        const auto bits = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out.push_back(static_cast<unsigned char>(bits >> 16));
        // Each pad stands for one byte less: "TQ==" has two and yields only 0x4D.
        if (pad < 2) out.push_back(static_cast<unsigned char>(bits >> 8));
        if (pad < 1) out.push_back(static_cast<unsigned char>(bits));
    }
    return true;
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string ErrnoText(const std::string& what, int code) {
    return what + ": " + ErrorText(code);
}

// Creates the missing folders of `folder` for the owner only.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Parents come first, because mkdir creates one level only. The recursion ends at the first
    // folder that exists.
    const std::size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    // Another program may create the folder between the stat and this call; EEXIST then counts as
    // success.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// `missing` is set only for ENOENT, the one failure after which SealPassword may create a key. Any
// other failure must not lead to a new key, as texts sealed with the present one would be lost. On
// failure `key` may be partly filled.
bool ReadKey(const std::string& keyPath, Key& key, bool& missing, std::string* error) {
    missing = false;
    const int fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        missing = code == ENOENT;
        SetError(error, ErrnoText("cannot open the password key file " + keyPath, code));
        return false;
    }
    struct stat st {};
    // Tests the open descriptor, not the path, so the file checked is the file read. Mode 0600
    // passes; 0640 leaves 040 under the mask and fails.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        ::close(fd);
        SetError(error, "the password key file " + keyPath +
                            " must be a regular file of this user that nobody else can read");
        return false;
    }
    std::size_t got = 0;
    std::size_t more = 0;
    char extra = 0;
    // The second read asks for one byte past the key: a 33-byte file gives got = 32 and more = 1
    // and is refused.
    const bool read = ReadFull(fd, reinterpret_cast<char*>(key.data()), key.size(), got) &&
                      ReadFull(fd, &extra, 1, more);
    ::close(fd);
    if (!read || got != key.size() || more != 0) {
        SetError(error, "the password key file " + keyPath + " is damaged");
        return false;
    }
    return true;
}

// Writes a new random key. Two programs creating it at once both end up with the one that was
// linked first: link() never replaces an existing file.
bool CreateKey(const std::string& keyPath, Key& key, std::string* error) {
    const std::size_t slash = keyPath.rfind('/');
    if (slash != std::string::npos && !MakeFolders(keyPath.substr(0, slash))) {
        SetError(error, ErrnoText("cannot create the folder of " + keyPath, errno));
        return false;
    }
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        SetError(error, "no random numbers for a new password key");
        return false;
    }
    static std::atomic<unsigned> counter{0};
    // The process id keeps programs apart and the counter keeps threads of one program apart. A
    // leftover with the same name is removed first, or O_EXCL would fail on it.
    const std::string temp = keyPath + ".new" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, ErrnoText("cannot create " + temp, errno));
        return false;
    }
    // The umask can take bits away from the mode given to open; this sets exactly 0600.
    bool ok = ::fchmod(fd, 0600) == 0;
    ok = ok && WriteAll(fd, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    // The bytes must reach the disk before the key gets its final name, or a crash could leave
    // that name on an incomplete key.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even after an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        const int code = errno;
        ::unlink(temp.c_str());
        SetError(error, ErrnoText("cannot write " + temp, code));
        return false;
    }
    int linked = ::link(temp.c_str(), keyPath.c_str());
    // Saved at once, because rename and unlink below may change errno.
    const int code = errno;
    // After EEXIST there must be no rename: it would replace the key the other program has just
    // put there.
    if (linked != 0 && code != EEXIST) {
        // Some file systems have no hard links; rename is then the next best.
        linked = ::rename(temp.c_str(), keyPath.c_str());
    }
    ::unlink(temp.c_str());
    if (linked != 0) {
        bool missing = false;
        // The other program's key replaces the random one in `key`; sealing with the latter would
        // give a text that no stored key opens.
        if (code == EEXIST) return ReadKey(keyPath, key, missing, error);
        SetError(error, ErrnoText("cannot create " + keyPath, code));
        return false;
    }
    return true;
}

std::mutex& KeyPathLock() {
    static std::mutex lock;
    return lock;
}

// Returns a reference to shared state, so callers hold KeyPathLock for as long as they use it.
std::string& KeyPathSetting() {
    static std::string path;
    return path;
}

}  // namespace

std::size_t SealedLength(std::size_t clearLength) {
    if (clearLength == 0) return 0;
    // Adding 2 before dividing by 3 rounds up to whole base64 groups. For 8 bytes: 12 + 8 + 16 =
    // 36 bytes, 48 characters, 57 with the prefix.
    return kSealPrefix.size() + (kNonceSize + clearLength + kTagSize + 2) / 3 * 4;
}

std::size_t MaxSealablePassword(std::size_t maxStored) {
    if (maxStored <= kSealPrefix.size()) return 0;
    // Only whole groups count. For maxStored = 511: 502 / 4 = 125 groups, 375 bytes, less 28 for
    // nonce and tag gives 347; its sealed length is 509, and one byte more would need 513.
    const std::size_t bytes = (maxStored - kSealPrefix.size()) / 4 * 3;
    return bytes > kNonceSize + kTagSize ? bytes - kNonceSize - kTagSize : 0;
}

bool IsSealed(std::string_view stored) {
    return stored.substr(0, kSealPrefix.size()) == kSealPrefix;
}

std::string DefaultPasswordKeyPath() {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/Brenhold/Orvesta.key";
}

void SetPasswordKeyPath(std::string path) {
    std::lock_guard<std::mutex> guard(KeyPathLock());
    KeyPathSetting() = std::move(path);
}

std::string PasswordKeyPath() {
    std::lock_guard<std::mutex> guard(KeyPathLock());
    // Returns a copy made under the lock. The default is worked out anew on each call, so it
    // follows the environment.
    return KeyPathSetting().empty() ? DefaultPasswordKeyPath() : KeyPathSetting();
}

bool SealPassword(std::string_view clear, const std::string& keyPath, std::string& sealed,
                  std::string* error) {
    // Cleared first, so a failure leaves no older sealed text behind. `clear` must therefore not
    // view into `sealed`.
    sealed.clear();
    if (clear.empty()) return true;
    // The limit of 1,048,576 bytes also keeps the length within the int that OpenSSL takes.
    if (clear.size() > 1u << 20) {
        SetError(error, "the password is too long");
        return false;
    }
    KeyGuard guard;
    bool missing = false;
    std::string readError;
    // The message goes to a local string, because a missing file is no error here.
    if (!ReadKey(keyPath, guard.key, missing, &readError)) {
        if (!missing) {
            SetError(error, readError);
            return false;
        }
        if (!CreateKey(keyPath, guard.key, error)) return false;
    }
    // GCM cipher text is as long as the clear text, so the three parts fit exactly and are encoded
    // as one block.
    std::vector<unsigned char> blob(kNonceSize + clear.size() + kTagSize);
    unsigned char* nonce = blob.data();
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + clear.size();
    // GCM must never use a nonce twice with one key. Sealing the same password again thus gives a
    // different text.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        SetError(error, "no random numbers for sealing the password");
        return false;
    }
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    const auto* aad = reinterpret_cast<const unsigned char*>(kSealPrefix.data());
    // The order is fixed: key and nonce, then the prefix as authenticated data (null output), then
    // the password. The tag can be fetched only after the final step.
    bool ok = ctx != nullptr &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, guard.key.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(kSealPrefix.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(clear.data()),
                                static_cast<int>(clear.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), body + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (!ok) {
        OPENSSL_cleanse(blob.data(), blob.size());
        SetError(error, "the password could not be sealed");
        return false;
    }
    sealed = std::string(kSealPrefix) + EncodeBase64(blob);
    return true;
}

bool UnsealPassword(std::string_view stored, const std::string& keyPath, std::string& clear,
                    std::string* error) {
    clear.clear();
    if (!IsSealed(stored)) {
        clear = std::string(stored);
        return true;
    }
    std::vector<unsigned char> blob;
    // Without the length test, bodySize below would wrap around for a blob under 28 bytes.
    if (!DecodeBase64(stored.substr(kSealPrefix.size()), blob) || blob.size() < kNonceSize + kTagSize) {
        SetError(error, "the stored password is damaged");
        return false;
    }
    KeyGuard guard;
    bool missing = false;
    if (!ReadKey(keyPath, guard.key, missing, error)) return false;
    const std::size_t bodySize = blob.size() - kNonceSize - kTagSize;
    unsigned char* nonce = blob.data();
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + bodySize;
    // The extra byte keeps the output pointer non-null for an empty body; OpenSSL would take a
    // null output as authenticated data.
    std::vector<unsigned char> plain(bodySize + 1);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    const auto* aad = reinterpret_cast<const unsigned char*>(kSealPrefix.data());
    bool ok = ctx != nullptr &&
              EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, guard.key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad, static_cast<int>(kSealPrefix.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), plain.data(), &len, body, static_cast<int>(bodySize)) == 1;
    total = len;
    // The expected tag must be set before the final step, which compares it.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &len) == 1;
    // The text is handed out only once the tag has matched; until then it is unverified.
    if (ok) clear.assign(reinterpret_cast<const char*>(plain.data()), bodySize);
    // Runs on success and failure alike, since decrypted bytes are in the buffer before the tag is
    // checked.
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok) {
        SetError(error, "the stored password was not sealed with this user's key or was altered");
        return false;
    }
    return true;
}

}  // namespace orv
