#pragma once
// The connection manager's rules, without widgets: which entries are listed and in which order,
// the two validations (new entry, modified entry), the type choices, the picture of an entry
// and where a discarded entry goes. Strings are UTF-8; names compare without regard to ASCII
// letter case.

#include <functional>
#include <string>
#include <vector>

#include "connection_entry.h"

namespace orv {

enum class EntryMode { Browse = 1, Modify = 2, New = 3 };

inline constexpr double kMinAllowedSpace = 8000;
inline constexpr double kMaxAllowedSpace = 2e11;
inline constexpr int kTextBadUrl = 105;
inline constexpr int kTextWholeDisk = 600;
inline constexpr int kTextKnownEntry = 601;
inline constexpr char kDiscardFolderName[] = "0 Vovir-Uve";

bool SameNoCase(const std::string& a, const std::string& b);

// Reads every folder of `root` whose name does not begin with "0": an entry with the defaults,
// named like the folder, then its parameters file. `inUse` (may be empty) tells which entries an
// open document holds; they get status 99. False when the root cannot be read.
bool LoadEntries(const std::string& root, std::vector<ConnectionEntry>& out,
                 const std::function<bool(const ConnectionEntry&)>& inUse = {});
// By server URL, then login, ascending, letter case ignored.
void SortEntries(std::vector<ConnectionEntry>& entries);
// The entry named `name` (letter case ignored), or -1.
int FindEntry(const std::vector<ConnectionEntry>& entries, const std::string& name);

// A type the list may switch to: 4 to 6 never; in modify mode not 3 from another type.
bool TypeChoiceAllowed(EntryMode mode, int from, int to);

// The field a validation stops on (and gives the focus to).
enum class EntryField {
    None,
    Type,
    ServerUrl,
    Login,
    Password,
    SubAccount,
    WebAddress,
    AllowedSpace,
    LocalFolder,
    Convert,
    Timeout,
    Retries,
    AsciiExtensions,
    OnlyExtensions,
    IgnoreExtensions,
};

struct NewEntryCheck {
    EntryField stop = EntryField::None;  // None: the entry may be made
    int messageId = 0;                   // 105 (bad address) or 601 (known entry), else 0
    std::string serverUrl;               // the host (with its port when one other than 21 was written)
    std::string login;
    std::string subAccount;  // local emulation: the login
    int type = CT_FTP_BOTH;
    bool subAccountSet = false;
    std::string name;  // the entry's folder name
};
// Validation in new mode of what the user typed.
NewEntryCheck CheckNewEntry(const std::string& serverUrl, const std::string& login, int type,
                            const std::vector<ConnectionEntry>& listed);
// server URL + "." + login, made one path component ('/' and '\' become '_').
std::string EntryNameOf(const std::string& serverUrl, const std::string& login);

// The editing buffers of the fields, as the controls hold them.
struct EntryBuffers {
    int type = CT_FTP_BOTH;
    std::string serverUrl, login, password, subAccount, webAddress, allowedSpace;
    std::string localFolder, tempFolder, convertFile;
    std::string asciiExtensions, onlyExtensions, ignoreExtensions;
    std::string timeout, retries;
    bool convert = false, manageRobots = false, addNoext = false, ignoreDotFiles = false;
    // The entry's options as shown; validation takes only the user's choices from them.
    EntryOptions options;
};
EntryBuffers BuffersOf(const ConnectionEntry& entry);
// The allowed space as the field shows it: whole bytes.
std::string AllowedSpaceText(double bytes);

struct ModifyCheck {
    EntryField stop = EntryField::None;  // None: the buffers went into the entry
    bool changed = false;                // some field of the entry changed
    bool wholeDisk = false;              // local emulation onto a whole disk: text 600 is due
    int type = CT_FTP_BOTH;              // the type to show again when the check stops on it
};
// Validation in modify mode: checks the buffers (tidying the sub-account folder and, for a
// local entry, emptying the web address in them) and copies every field that differs into
// `entry`, with the option choices of TakeOptionChoices.
ModifyCheck ApplyModify(EntryBuffers& buffers, ConnectionEntry& entry);
// The options a person chooses, from `shown` into `options`: the TLS mode and the transfer
// switches; a pin can be forgotten here but never set. What runs learned stays, except that
// choosing plain FTP drops the memory of TLS having been used (the person gave it up). The
// number of connections is held to its range.
// True when something changed.
bool TakeOptionChoices(const EntryOptions& shown, EntryOptions& options);

// The image slot of an entry in the manager's list.
int EntryImage(const ConnectionEntry& entry);

// The folder name a discarded entry `name` takes in `discardFolder`: the name, with "0" added
// while a parameters file of that name is already there.
std::string DiscardTargetName(const std::string& discardFolder, const std::string& name);
// Moves the entry's folder into the discard folder (made when missing). False with the
// system's text in `error` when the move fails.
bool DiscardEntry(const std::string& root, const std::string& name, std::string* error);

}  // namespace orv
