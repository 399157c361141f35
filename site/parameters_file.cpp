/*
 * Converts a connection entry to and from a flat record of 31 little-endian fields, and loads and
 * saves it with its options file. Fields carry no tags, so DecodeParameters and EncodeParameters
 * must name them in the same order. Loading decodes the bytes, unseals the password, reads the
 * options and then fills defaults that depend on the decoded values. Saving seals and encodes
 * everything before the first write, then writes parameters, options and, where there is none, a
 * snapshot from the template. FieldReader counts completed fields, and that count decides which
 * older values stand in after a short file.
 */
#include "parameters_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "atomic_file.h"
#include "password_seal.h"
#include "snapshot.h"

namespace orv {

namespace {

// Cursor over the bytes of a parameters file. A read that fails leaves its target unchanged.
class FieldReader {
public:
    // Only a view is kept, so the bytes must outlive the reader.
    explicit FieldReader(std::string_view bytes) : m_bytes(bytes) {}

    bool AtEnd() const { return m_pos == m_bytes.size(); }
    const std::string& Error() const { return m_error; }

    bool Int(std::int32_t& out) {
        std::uint32_t v = 0;
        if (!Raw(4, &v, nullptr)) return false;
        out = static_cast<std::int32_t>(v);
        return Next();
    }
    // For entry members that are 64 bits wide in memory but take 4 bytes in the file. The inner
    // call counts the field, so it must not be counted again here.
    bool Int(std::int64_t& out) {
        std::int32_t v = 0;
        if (!Int(v)) return false;
        out = v;
        return true;
    }
    bool Double(double& out) {
        std::uint64_t bits = 0;
        if (!Raw(8, nullptr, &bits)) return false;
        static_assert(sizeof(double) == sizeof bits);
        std::memcpy(&out, &bits, sizeof out);
        return Next();
    }
    // L bytes, the characters up to the first NUL; L above the limit makes the file invalid.
    bool Text(std::string& out) {
        std::uint32_t length = 0;
        if (!Raw(4, &length, nullptr)) return false;
        // The limit is tested before the remaining size, so an absurd length is reported as too
        // long and not as a truncated file. Messages use m_field + 1 because m_field counts
        // finished fields.
        if (length > kMaxParameterText) {
            return Stop("field " + std::to_string(m_field + 1) + " is longer than " +
                        std::to_string(kMaxParameterText) + " bytes");
        }
        // Subtracting cannot wrap, since m_pos never passes the end; adding length to m_pos could
        // where size_t has 32 bits.
        if (length > m_bytes.size() - m_pos) return Truncated();
        std::string_view text = m_bytes.substr(m_pos, length);
        // The cursor moves by the full stored length even when the text ends sooner: 6 bytes
        // holding "abc", a NUL and two more give "abc", and the next field starts after all 6.
        m_pos += length;
        text = text.substr(0, text.find('\0'));
        out.assign(text);
        return Next();
    }
    int FieldsRead() const { return m_field; }

private:
    // Called only once a field is complete, so FieldsRead is the number of the last whole field.
    // KeepOlderForms and the password step in LoadParameters rely on that.
    bool Next() {
        ++m_field;
        return true;
    }
    bool Stop(std::string why) {
        m_error = std::move(why);
        return false;
    }
    bool Truncated() { return Stop("the file ends inside field " + std::to_string(m_field + 1)); }
    // Little-endian 4 or 8 bytes into whichever target is given.
    bool Raw(std::size_t n, std::uint32_t* v32, std::uint64_t* v64) {
        if (n > m_bytes.size() - m_pos) return Truncated();
        std::uint64_t v = 0;
        // Runs from the last byte to the first, so the first ends up lowest: 01 02 00 00 gives
        // 0x0201, or 513. The cast to an unsigned byte prevents sign extension of bytes from 0x80
        // up.
        for (std::size_t i = n; i-- > 0;) v = v << 8 | static_cast<std::uint8_t>(m_bytes[m_pos + i]);
        m_pos += n;
        if (v32) *v32 = static_cast<std::uint32_t>(v);
        if (v64) *v64 = v;
        return true;
    }

    std::string_view m_bytes;
    std::size_t m_pos = 0;
    int m_field = 0;
    std::string m_error;
};

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

void PutInt(std::string& out, std::int32_t v) {
    PutU32(out, static_cast<std::uint32_t>(v));
}

// The low half goes first, which makes the eight bytes one little-endian number as Raw reads it.
void PutDouble(std::string& out, double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    PutU32(out, static_cast<std::uint32_t>(bits));
    PutU32(out, static_cast<std::uint32_t>(bits >> 32));
}

// The 32-bit copies of the 64-bit fields saturate: an out-of-range conversion is undefined.
std::int32_t Saturate(double v) {
    // NaN fails both comparisons below and would reach the cast, so it is dealt with first.
    if (std::isnan(v)) return 0;
    // A total of 3000000000 is written as 2147483647 in its 32-bit field, while the double field
    // keeps the full value.
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int32_t Saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool PutText(std::string& out, std::string_view text, const char* label, std::string* error) {
    // The terminating NUL counts towards the stored length, so "ab" is written as length 3 and
    // three bytes. Allowing one character more here would produce a file that FieldReader::Text
    // rejects.
    if (text.size() + 1 > kMaxParameterText) {
        if (error) {
            *error = std::string("the ") + label + " is longer than " +
                     std::to_string(kMaxParameterText - 1) + " characters";
        }
        return false;
    }
    PutU32(out, static_cast<std::uint32_t>(text.size() + 1));
    out.append(text);
    out.push_back('\0');
    return true;
}

// What an old file that stopped early lacks: robots.txt management (and before field 27 the
// convert file); its 64-bit fields come from their 32-bit forms (KeepOlderForms).
void ApplyEarlyEnd(ConnectionEntry& entry, bool beforeConvertFile) {
    entry.manageRobots = 0;
    // A file that ends after field 27 did bring its convert file, so the value read from field 4
    // stands.
    if (beforeConvertFile) entry.convert = 0;
}

// Fields 3, 21 and 22 are the 32-bit forms of fields 29, 30 and 31. Whatever field the file
// ends at, a form that was read stands in for the one that was not: the next save writes these
// back, and totals must never fall back to 0.
void KeepOlderForms(ConnectionEntry& entry, int fieldsRead, std::int32_t space, std::int32_t time,
                    std::int32_t bytes) {
    // A file of 23 fields takes all three values from the short forms. One cut off after field 29
    // keeps the double read for the space and takes only time and bytes from fields 21 and 22.
    // Below field 3 the entry's own values stay.
    if (fieldsRead >= 3 && fieldsRead < 29) entry.allowedSpace = space;
    if (fieldsRead >= 21 && fieldsRead < 30) entry.totalTime = time;
    if (fieldsRead >= 22 && fieldsRead < 31) entry.totalBytes = bytes;
}

}  // namespace

// Writes straight into the entry, so after a failure the fields before the break hold new values
// and the later ones their old values, apart from those KeepOlderForms fills. The password comes
// back still sealed.
ParametersDecode DecodeParameters(std::string_view bytes, ConnectionEntry& entry,
                                  std::string& storedPassword) {
    ParametersDecode result;
    FieldReader in(bytes);
    std::int32_t space = 0;
    std::int32_t time = 0;
    std::int32_t total = 0;
    std::int32_t unused = 0;
    std::string discarded;
    // Each return goes through here, failures included, so that the older forms are applied even
    // to a damaged file.
    const auto finish = [&](bool ok) {
        result.ok = ok;
        result.fieldsRead = in.FieldsRead();
        if (!ok) result.error = in.Error();
        KeepOlderForms(entry, result.fieldsRead, space, time, total);
        return result;
    };
    // Fields 1-23, present in every version.
    const bool head = in.Int(entry.status) && in.Int(entry.contentsKnown) && in.Int(space) &&
                      in.Int(entry.convert) && in.Int(entry.lastUpdate) && in.Text(entry.asciiExtensions) &&
                      in.Text(entry.tempFolder) && in.Text(entry.serverUrl) && in.Text(storedPassword) &&
                      in.Text(entry.login) && in.Text(entry.subAccountFolder) && in.Text(entry.localFolder) &&
                      in.Text(discarded) && in.Text(entry.ignoreExtensions) && in.Text(entry.averageSpeed) &&
                      in.Int(entry.timeout) && in.Int(entry.retries) && in.Int(entry.connectionType) &&
                      in.Text(entry.reserved) && in.Text(entry.webAddress) && in.Int(time) && in.Int(total) &&
                      in.Int(unused);
    if (!head) return finish(false);
    // A file may end early only exactly after field 23, 25 or 27. One that stops after field 24
    // fails on the next read with an error naming field 25.
    if (in.AtEnd()) {
        ApplyEarlyEnd(entry, true);
        return finish(true);
    }
    if (!in.Text(entry.onlyExtensions) || !in.Int(entry.addNoext)) return finish(false);
    if (in.AtEnd()) {
        ApplyEarlyEnd(entry, true);
        return finish(true);
    }
    if (!in.Int(entry.ignoreDotFiles) || !in.Text(entry.convertFile)) return finish(false);
    if (in.AtEnd()) {
        ApplyEarlyEnd(entry, false);
        return finish(true);
    }
    // These doubles replace nothing read earlier, because fields 3, 21 and 22 went into local
    // variables; a break among them still leaves KeepOlderForms a value for each missing one.
    const bool tail = in.Int(entry.manageRobots) && in.Double(entry.allowedSpace) &&
                      in.Double(entry.totalTime) && in.Double(entry.totalBytes);
    // Bytes after field 31 belong to no version and are left unread.
    return finish(tail);
}

// Writes all 31 fields whatever the length of the file the entry came from. The result is built in
// a local string, so out is unchanged on failure.
bool EncodeParameters(const ConnectionEntry& e, std::string_view storedPassword, std::string& out,
                      std::string* error) {
    std::string b;
    b.reserve(1024);
    PutInt(b, e.status);
    PutInt(b, e.contentsKnown);
    PutInt(b, Saturate(e.allowedSpace));
    PutInt(b, e.convert);
    PutInt(b, Saturate(e.lastUpdate));
    // The chain is evaluated left to right, which gives the file order, and stops at the first
    // text that is too long, so error names that one. The empty text holds the place of field 13,
    // which the decoder discards.
    const bool texts =
        PutText(b, e.asciiExtensions, "ascii extension list", error) &&
        PutText(b, e.tempFolder, "temporary folder", error) && PutText(b, e.serverUrl, "server URL", error) &&
        PutText(b, storedPassword, "stored password", error) && PutText(b, e.login, "login", error) &&
        PutText(b, e.subAccountFolder, "sub-account folder", error) &&
        PutText(b, e.localFolder, "local folder", error) && PutText(b, "", "", error) &&
        PutText(b, e.ignoreExtensions, "ignore extension list", error) &&
        PutText(b, e.averageSpeed, "average speed", error);
    if (!texts) return false;
    PutInt(b, e.timeout);
    PutInt(b, e.retries);
    PutInt(b, e.connectionType);
    if (!PutText(b, e.reserved, "reserved text", error) ||
        !PutText(b, e.webAddress, "web access address", error)) {
        return false;
    }
    PutInt(b, Saturate(e.totalTime));
    PutInt(b, Saturate(e.totalBytes));
    // Holds the place of field 23, which the decoder reads and ignores; leaving it out would shift
    // every later field.
    PutInt(b, 0);
    if (!PutText(b, e.onlyExtensions, "only extension list", error)) return false;
    PutInt(b, e.addNoext);
    PutInt(b, e.ignoreDotFiles);
    if (!PutText(b, e.convertFile, "convert file", error)) return false;
    PutInt(b, e.manageRobots);
    PutDouble(b, e.allowedSpace);
    PutDouble(b, e.totalTime);
    PutDouble(b, e.totalBytes);
    out = std::move(b);
    return true;
}

std::string AverageSpeedText(double totalBytes, double totalTime) {
    // Written as negated comparisons so that NaN also gives an empty text, as zero and negative
    // totals do.
    if (!(totalBytes > 0) || !(totalTime > 0)) return {};
    // 500000 bytes with a time of 2000 give "250000". The product can overflow to infinity for
    // huge totals, which the next test turns into an empty text.
    const double speed = std::floor(totalBytes * 1000.0 / totalTime);
    if (!std::isfinite(speed)) return {};
    // The largest finite double has 309 digits before the point, so the text fits.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", speed);
    return text;
}

// The return value tells only whether the parameters file was read and decoded. A password that
// cannot be unsealed or options that cannot be loaded leave it true and just fill error. The
// defaults further down are applied even when the file could not be opened.
bool LoadParameters(ConnectionEntry& entry, const std::string& appRoot, std::string* error) {
    const std::string file = ParametersFilePath(appRoot, entry.name);
    std::string bytes;
    const bool opened = ReadFilePrefix(file, kMaxParametersFileSize, bytes, nullptr, error);
    bool result = false;
    if (opened) {
        std::string stored;
        const ParametersDecode decoded = DecodeParameters(bytes, entry, stored);
        result = decoded.ok;
        if (!decoded.ok && error) *error = file + ": " + decoded.error;
        constexpr int kPasswordField = 9;
        // Tested by field count and not by decoded.ok, so a file damaged after field 9 still
        // yields its password. When the file ends sooner the entry's password is left alone.
        if (decoded.fieldsRead >= kPasswordField) {
            std::string clear;
            std::string why;
            if (UnsealPassword(stored, PasswordKeyPath(), clear, &why)) {
                entry.password = std::move(clear);
            } else {
                entry.password.clear();
                if (error) *error = file + ": " + why;
            }
        }
    }
    std::string optionsError;
    // An options error is reported only after a successful decode, so it does not hide why the
    // parameters file itself failed.
    if (!LoadEntryOptions(OptionsFilePath(EntryFolderPath(appRoot, entry.name)), entry.options, &optionsError) &&
        error && result) {
        *error = optionsError;
    }
    if (entry.convertFile.empty()) entry.convert = 0;
    if (entry.tempFolder.empty()) {
        entry.tempFolder = DefaultTempFolder(appRoot, entry.name);
        // Must come before mkdir, for which a backslash is an ordinary character of a name and not
        // a separator.
        std::replace(entry.tempFolder.begin(), entry.tempFolder.end(), '\\', '/');
        (void)::mkdir(entry.tempFolder.c_str(), 0777);  // an existing folder is fine
    }
    // A one-letter URL marks a site in a local folder and overrides the stored type. For other
    // URLs, the empty one included, a type outside CT_FTP_BOTH up to but not including CT_LOCAL
    // becomes CT_FTP_BOTH, so a stored CT_LOCAL does not survive there.
    if (entry.serverUrl.size() == 1) {
        entry.connectionType = CT_LOCAL;
    } else if (entry.connectionType < CT_FTP_BOTH || entry.connectionType >= CT_LOCAL) {
        entry.connectionType = CT_FTP_BOTH;
    }
    if (opened) {
        struct stat st {};
        // The snapshot's modification time takes precedence over field 5, which counts only while
        // there is no snapshot to ask.
        if (::stat(SnapshotFilePath(appRoot, entry.name).c_str(), &st) == 0) entry.lastUpdate = st.st_mtime;
    }
    // Status 99 (same server and login open in another document) is set by the document, which
    // knows the open documents.
    return result;
}

// Sets the entry's average speed even when the save then fails. Sealing and encoding precede the
// first write, so an error in either leaves the existing parameters file as it was; an options
// error comes after that file has been replaced.
bool SaveParameters(ConnectionEntry& entry, const std::string& appRoot, std::string* error) {
    entry.averageSpeed = AverageSpeedText(entry.totalBytes, entry.totalTime);
    // Checked on the sealed length plus its NUL, as PutText will count it. Doing it here lets the
    // message give the limit in password characters instead of the length of the sealed text.
    if (SealedLength(entry.password.size()) + 1 > kMaxParameterText) {
        if (error) {
            *error = "the password is too long (at most " +
                     std::to_string(MaxSealablePassword(kMaxParameterText - 1)) + " characters)";
        }
        return false;
    }
    std::string stored;
    if (!SealPassword(entry.password, PasswordKeyPath(), stored, error)) return false;
    std::string bytes;
    if (!EncodeParameters(entry, stored, bytes, error)) return false;
    if (!WriteFileAtomically(ParametersFilePath(appRoot, entry.name), bytes, error)) return false;
    if (!SaveEntryOptions(OptionsFilePath(EntryFolderPath(appRoot, entry.name)), entry.options, error)) return false;
    // Only a snapshot that does not exist is replaced: one that is merely unreadable for now
    // still holds the site's server side.
    const std::string snapshot = SnapshotFilePath(appRoot, entry.name);
    struct stat st {};
    // errno is meaningful only right after the failed stat, so no call may come between. A failed
    // copy does not fail the save, as the parameters and options are already written.
    if (::stat(snapshot.c_str(), &st) != 0 && errno == ENOENT) {
        (void)CopyTemplateSnapshot(TemplateSnapshotPath(appRoot), snapshot);
    }
    return true;
}

}  // namespace orv
