/*
 * Turns the folders below a root into sorted records and carries a record through its changes: a
 * checked name for a new one, a trip through text buffers for an edit, a move of its folder when
 * discarded. Both validations stop at the first field that fails and report it, and the caller
 * shows the messages. CheckNewEntry leaves the list alone and returns values to store, while
 * ApplyModify writes into the record itself, once its last check has passed. Positions returned by
 * FindEntry hold only until the list is sorted or changed.
 */
#include "connection_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "entry_paths.h"
#include "ftp_url.h"
#include "parameters_file.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Works on ASCII letters alone, whatever the locale, so the bytes of a multi-byte UTF-8 character
// pass unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, or UTF-8 bytes from 0x80 up would sort before the letters wherever
        // char is signed.
        const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With a common beginning the shorter text comes first: "ab" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // A first non-blank exists here, so the backward search finds one too: " 42 " gives positions
    // 1 and 2, hence length 2.
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A whole decimal number (blanks around allowed); false for anything else.
bool ParseDouble(const std::string& text, double& out) {
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success; an older value would
    // make a good number fail.
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    // The end pointer must reach the end of the trimmed text: "12x" fails, "1e5" passes.
    return errno == 0 && end == t.c_str() + t.size();
}

bool ParseCount(const std::string& text, std::int32_t& out) {
    const std::string t = Trimmed(text);
    // Nine digits at most keep the value at 999999999 or less, so stol cannot overflow and the
    // cast loses nothing. A sign is refused, zero is accepted.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = static_cast<std::int32_t>(std::stol(t));
    return true;
}

// Longest text the parameters file holds (its NUL aside).
bool FitsFile(const std::string& text) {
    // Counts bytes, not characters, so an accented letter in UTF-8 weighs more than one.
    return text.size() < kMaxParameterText;
}

// Raises `changed` but does not lower it, so one flag can run through a series of calls and ends
// true if one of them found a difference. Field and value must have the same type, hence the
// std::int32_t{...} around the booleans in ApplyModify.
template <class T>
void Take(T& field, const T& buffer, bool& changed) {
    if (field == buffer) return;
    field = buffer;
    changed = true;
}

}  // namespace

bool SameNoCase(const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) == 0;
}

bool LoadEntries(const std::string& root, std::vector<ConnectionEntry>& out,
                 const std::function<bool(const ConnectionEntry&)>& inUse) {
    // Emptied before the root is opened, so a failed read leaves an empty list rather than the
    // previous one.
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return false;
    for (const fs::directory_entry& item : it) {
        const std::string name = item.path().filename().string();
        // The leading "0" also keeps the discard folder, which lies below the same root, out of
        // the list.
        if (name.empty() || name[0] == '0' || !item.is_directory(ec)) continue;
        ConnectionEntry entry;
        entry.name = name;
        (void)LoadParameters(entry, root);  // a missing or damaged file leaves the defaults
        // Asked after the parameters are read, so that nothing read from the file can replace the
        // 99.
        if (inUse && inUse(entry)) entry.status = 99;
        out.push_back(std::move(entry));
    }
    return true;
}

void SortEntries(std::vector<ConnectionEntry>& entries) {
    // Directory order is unspecified, so the sort gives the list its order; the login counts only
    // between equal URLs.
    std::stable_sort(entries.begin(), entries.end(), [](const ConnectionEntry& a, const ConnectionEntry& b) {
        const int byUrl = CompareNoCase(a.serverUrl, b.serverUrl);
        return byUrl != 0 ? byUrl < 0 : CompareNoCase(a.login, b.login) < 0;
    });
}

int FindEntry(const std::vector<ConnectionEntry>& entries, const std::string& name) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (SameNoCase(entries[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

bool TypeChoiceAllowed(EntryMode mode, int from, int to) {
    if (to < CT_FTP_BOTH || to > CT_LOCAL) return false;
    // In modify mode a local entry may stay local or become FTP, but an FTP entry cannot become
    // local. New mode has no such limit.
    return !(mode == EntryMode::Modify && to == CT_LOCAL && from != CT_LOCAL);
}

std::string EntryNameOf(const std::string& serverUrl, const std::string& login) {
    std::string name = serverUrl + "." + login;
    // A login such as "www/site" names a sub-folder on the far side, not below the root here.
    std::replace(name.begin(), name.end(), '/', '_');
    // Different logins can meet in one name: "a/b" and "a_b" on "host" both give "host.a_b", and
    // CheckNewEntry then reports the second as known.
    std::replace(name.begin(), name.end(), '\\', '_');
    return name;
}

// Takes the fields in a fixed order and returns at the first that fails. serverUrl and login are
// filled only on success, whereas type may already be corrected when a later field stops the
// check.
NewEntryCheck CheckNewEntry(const std::string& serverUrlTyped, const std::string& login, int type,
                            const std::vector<ConnectionEntry>& listed) {
    NewEntryCheck check;
    std::string url = serverUrlTyped;
    check.type = type;
    if (url.empty()) {
        check.stop = EntryField::ServerUrl;
        return check;
    }
    if (type >= CT_HTTP) {
        check.stop = EntryField::Type;
        return check;
    }
    // A new entry starts as a copy of the current one: a server address typed over a local
    // entry makes an FTP entry, or its FTP settings would stay locked until the next reading.
    if (url.size() == 1)
        check.type = CT_LOCAL;
    else if (type == CT_LOCAL)
        check.type = CT_FTP_BOTH;
    if (login.empty()) {
        check.stop = EntryField::Login;
        return check;
    }
    // A single character stands for a local entry and is not parsed as an address.
    if (url.size() > 1) {
        static const std::string kScheme = "ftp://";
        if (StartsWithNoCase(url, kScheme)) url.erase(0, kScheme.size());
        FtpServerAddress address;
        if (!ParseServerUrl(WithFtpScheme(url), &address)) {
            check.stop = EntryField::ServerUrl;
            check.messageId = kTextBadUrl;
            return check;
        }
        // The path and the rest go; a port other than the standard one stays, the client honours
        // it; "ftps://" (TLS from the first byte) stays too.
        const bool v6 = address.host.find(':') != std::string::npos;
        const int standardPort = address.implicitTls ? kFtpsDefaultPort : kFtpDefaultPort;
        // On "host", port 21 leaves "host" and 2121 gives "host:2121". An IPv6 host needs brackets
        // before a port, as in "[::1]:2121", or its last colon could not be told from the port's.
        url = address.port == standardPort
                  ? address.host
                  : (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
        if (address.implicitTls) url = "ftps://" + url;
    } else {
        // A local entry has its login as sub-folder; the flag tells the caller to store it, since
        // otherwise the record keeps the folder it has.
        check.subAccount = login;
        check.subAccountSet = true;
    }
    check.name = EntryNameOf(url, login);
    if (FindEntry(listed, check.name) >= 0) {
        check.stop = EntryField::Login;
        check.messageId = kTextKnownEntry;
        return check;
    }
    check.serverUrl = url;
    check.login = login;
    return check;
}

std::string AllowedSpaceText(double bytes) {
    char buf[64];
    // Without an exponent or decimals: 2e11 becomes "200000000000".
    std::snprintf(buf, sizeof buf, "%.0f", bytes);
    return buf;
}

EntryBuffers BuffersOf(const ConnectionEntry& e) {
    EntryBuffers b;
    b.type = e.connectionType;
    b.serverUrl = e.serverUrl;
    b.login = e.login;
    b.password = e.password;
    b.subAccount = e.subAccountFolder;
    b.webAddress = e.webAddress;
    b.allowedSpace = AllowedSpaceText(e.allowedSpace);
    b.localFolder = e.localFolder;
    b.tempFolder = e.tempFolder;
    b.convertFile = e.convertFile;
    b.asciiExtensions = e.asciiExtensions;
    b.onlyExtensions = e.onlyExtensions;
    b.ignoreExtensions = e.ignoreExtensions;
    b.timeout = std::to_string(e.timeout);
    b.retries = std::to_string(e.retries);
    // Any non-zero flag becomes true, and ApplyModify writes it back as 1.
    b.convert = e.convert != 0;
    b.manageRobots = e.manageRobots != 0;
    b.addNoext = e.addNoext != 0;
    b.ignoreDotFiles = e.ignoreDotFiles != 0;
    b.options = e.options;
    return b;
}

bool TakeOptionChoices(const EntryOptions& shown, EntryOptions& o) {
    bool changed = false;
    Take(o.tls, shown.tls, changed);
    // Reads the mode just taken over, so this line must follow the one above.
    if (o.tls == TlsMode::Plain) Take(o.tlsSeen, false, changed);
    // Only an empty pin is taken over; a different non-empty one is ignored.
    if (shown.tlsPin.empty()) Take(o.tlsPin, std::string(), changed);
    Take(o.safeReplace, shown.safeReplace, changed);
    Take(o.conflictCheck, shown.conflictCheck, changed);
    Take(o.sendOnDateChange, shown.sendOnDateChange, changed);
    Take(o.contentHash, shown.contentHash, changed);
    // Clamped before the comparison, so a number beyond the range that lands on the stored limit
    // is no change.
    Take(o.connections, std::clamp(shown.connections, kMinConnections, kMaxConnections), changed);
    return changed;
}

// Works in two stages: checks that may tidy `b` but leave `entry` alone, then the copying. The
// server URL and login are not copied, because the entry's folder name was made from them.
ModifyCheck ApplyModify(EntryBuffers& b, ConnectionEntry& entry) {
    ModifyCheck check;
    check.type = b.type;
    if (b.type > CT_LOCAL) {
        check.stop = EntryField::Type;
        return check;
    }
    const bool local = b.serverUrl.size() == 1;
    if (local) b.type = CT_LOCAL;
    std::string& sub = b.subAccount;
    // One separator goes at each end: "/www/site/" becomes "www/site". A lone "/" is already empty
    // before the second test, and on a local entry then counts as the whole disk.
    if (!sub.empty() && (sub.front() == '/' || sub.front() == '\\')) sub.erase(0, 1);
    if (!sub.empty() && (sub.back() == '/' || sub.back() == '\\')) sub.pop_back();
    if (!local) {
        // An anonymous account is the one FTP case that may go without a password.
        if (b.password.empty() && !SameNoCase(AccountOf(b.login), "anonymous")) {
            check.stop = EntryField::Password;
            return check;
        }
        if (b.webAddress.empty()) {
            check.stop = EntryField::WebAddress;
            return check;
        }
    } else {
        b.webAddress.clear();
        // A notice rather than a stop: the checks go on, and it is reported even if a later field
        // fails.
        check.wholeDisk = sub.empty();
    }
    double space = 0;
    // Both limits are included: 8000 passes, 7999 does not.
    if (!ParseDouble(b.allowedSpace, space) || space < kMinAllowedSpace || space > kMaxAllowedSpace) {
        check.stop = EntryField::AllowedSpace;
        return check;
    }
    if (b.localFolder.empty()) {
        check.stop = EntryField::LocalFolder;
        return check;
    }
    if (b.convert && b.convertFile.empty()) {
        check.stop = EntryField::Convert;
        return check;
    }
    std::int32_t timeout = 0;
    std::int32_t retries = 0;
    if (!ParseCount(b.timeout, timeout)) {
        check.stop = EntryField::Timeout;
        return check;
    }
    if (!ParseCount(b.retries, retries)) {
        check.stop = EntryField::Retries;
        return check;
    }
    // What the parameters file could not hold would be lost at the next reading.
    const std::pair<const std::string*, EntryField> texts[] = {
        {&sub, EntryField::SubAccount},
        {&b.webAddress, EntryField::WebAddress},
        {&b.asciiExtensions, EntryField::AsciiExtensions},
        {&b.onlyExtensions, EntryField::OnlyExtensions},
        {&b.ignoreExtensions, EntryField::IgnoreExtensions},
    };
    for (const auto& [text, field] : texts) {
        if (!FitsFile(*text)) {
            check.stop = field;
            return check;
        }
    }

    // Nothing below can stop the call, so a failed validation leaves the record untouched.
    bool& changed = check.changed;
    Take(entry.allowedSpace, space, changed);
    // Paths compare exactly: letter case tells files apart here.
    Take(entry.localFolder, b.localFolder, changed);
    Take(entry.tempFolder, b.tempFolder, changed);
    Take(entry.convertFile, b.convertFile, changed);
    // A change of letter case alone is dropped: "TMP" typed over "tmp" keeps the old text and does
    // not count as a change.
    if (!SameNoCase(entry.ignoreExtensions, b.ignoreExtensions))
        Take(entry.ignoreExtensions, b.ignoreExtensions, changed);
    Take(entry.password, b.password, changed);
    Take(entry.subAccountFolder, sub, changed);
    Take(entry.onlyExtensions, b.onlyExtensions, changed);
    Take(entry.webAddress, b.webAddress, changed);
    Take(entry.asciiExtensions, b.asciiExtensions, changed);
    Take(entry.convert, std::int32_t{b.convert}, changed);
    Take(entry.manageRobots, std::int32_t{b.manageRobots}, changed);
    Take(entry.retries, retries, changed);
    Take(entry.timeout, timeout, changed);
    Take(entry.addNoext, std::int32_t{b.addNoext}, changed);
    Take(entry.ignoreDotFiles, std::int32_t{b.ignoreDotFiles}, changed);
    Take(entry.connectionType, std::int32_t{b.type}, changed);
    if (TakeOptionChoices(b.options, entry.options)) changed = true;
    return check;
}

int EntryImage(const ConnectionEntry& entry) {
    // Being in use outranks the type: 10 for a local entry, 5 for the others.
    if (entry.status == 99) return entry.connectionType == CT_LOCAL ? 10 : 5;
    switch (entry.connectionType) {
        case CT_FTP_BOTH:
            return 3;
        case CT_FTP_WRITE:
            return 1;
        case CT_FTP_READ:
        case CT_HTTP:
        case CT_GOPHER:
        case CT_SMTP_POP3:
            return 2;
        case CT_LOCAL:
            return 8;
        default:
            return 4;
    }
}

// With "host.me" and "host.me0" taken, the result is "host.me00". An error while looking counts as
// not there and ends the loop.
std::string DiscardTargetName(const std::string& discardFolder, const std::string& name) {
    std::string target = name;
    std::error_code ec;
    while (fs::exists(ParametersFilePath(discardFolder, target), ec)) target += '0';
    return target;
}

bool DiscardEntry(const std::string& root, const std::string& name, std::string* error) {
    const std::string discard = root + "/" + kDiscardFolderName;
    std::error_code ec;
    fs::create_directories(discard, ec);
    const std::string target = DiscardTargetName(discard, name);
    // The result of making the folder needs no test of its own: rename sets `ec` afresh and fails
    // when the folder is missing.
    fs::rename(EntryFolderPath(root, name), EntryFolderPath(discard, target), ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    return true;
}

}  // namespace orv
