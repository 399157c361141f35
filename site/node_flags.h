#pragma once
// The flag word of a site-tree node, its states and update modes.

#include <cstdint>

namespace orv {

using NodeFlags = std::uint32_t;
// Seconds since 1970, as the snapshot stores them (32-bit).
using SiteTime = std::int32_t;

// Bits 0-11: the node state (NodeState). Bits 12-13: the update mode.
inline constexpr NodeFlags NF_STATE_MASK = 0x00000FFF;
inline constexpr NodeFlags NF_MODE_MASK = 0x00003000;
inline constexpr int NF_MODE_SHIFT = 12;
inline constexpr NodeFlags NF_LINK_RESOLVED = 1u << 14;
// With NF_INCIDENT: an upload of this node stopped after the server's copy was opened, so that
// copy is not known whole and is never fetched over a local file. Stored in the snapshot.
inline constexpr NodeFlags NF_FAR_CUT = 1u << 15;
inline constexpr NodeFlags NF_HERE = 1u << 16;
inline constexpr NodeFlags NF_FAR = 1u << 17;
inline constexpr NodeFlags NF_INCIDENT = 1u << 18;
inline constexpr NodeFlags NF_ASCII = 1u << 19;
inline constexpr NodeFlags NF_SHORTCUT = 1u << 20;
inline constexpr NodeFlags NF_LINK = 1u << 21;
inline constexpr NodeFlags NF_IGNORE_INHERITED = 1u << 22;
// The server's copy changed since the snapshot knew it (someone else's work): the run left it
// as it is. Learnt by each run; not kept on load (NF_KEEP_ON_LOAD clears it).
inline constexpr NodeFlags NF_CONFLICT = 1u << 23;
inline constexpr NodeFlags NF_IMPORT = 1u << 24;
inline constexpr NodeFlags NF_IGNORE = 1u << 25;
inline constexpr NodeFlags NF_IGNORE_PARAMS = 1u << 26;
inline constexpr NodeFlags NF_IMPORT_INHERITED = 1u << 27;
inline constexpr NodeFlags NF_DENY = 1u << 28;
inline constexpr NodeFlags NF_ERASE_SOURCES = 1u << 29;
inline constexpr NodeFlags NF_FOLDER = 1u << 30;

inline constexpr NodeFlags NF_EXCLUDED_MASK =
    NF_IGNORE | NF_IGNORE_PARAMS | NF_IGNORE_INHERITED;                       // 0x06400000
inline constexpr NodeFlags NF_IMPORT_MASK = NF_IMPORT | NF_IMPORT_INHERITED;  // 0x09000000
// The part of a template's flags that a merge ORs into an existing node (bits 18-31).
inline constexpr NodeFlags NF_HIGH_BITS = 0xFFFC0000;
// Cleared when a node is read from the snapshot: the scan and the inheritance pass recompute them.
inline constexpr NodeFlags NF_KEEP_ON_LOAD = 0xF366FFFF;

enum NodeState : std::uint32_t {
    ST_NONE = 0,
    ST_CREATE_FOLDER_FAR = 12,
    ST_ERASE_FOLDER_FAR = 13,
    ST_FOLDER_OK = 14,
    ST_FOLDER_EXCLUDED = 15,
    ST_FOLDER_CHANGED = 16,
    ST_CREATE_FOLDER_HERE = 17,
    // A local folder whose name the server now gives to a file: erased here, contents first.
    ST_ERASE_FOLDER_HERE = 18,
    ST_IMPORT_FOLDER_OK = 19,
    ST_IMPORT_FOLDER_CHANGED = 20,
    ST_EXPORT = 31,
    ST_ERASE_FAR = 32,
    ST_FILE_OK = 33,
    ST_FILE_EXCLUDED = 34,
    ST_IMPORT = 35,
    ST_ERASE_HERE = 36,
    ST_IMPORT_OK = 37,
};

enum UpdateMode : std::uint32_t {
    UM_REPLACE = 0,
    UM_APPEND = 1,
    UM_COMPLETE = 2,
    UM_MULTIPLE = 3,
};

inline constexpr NodeState StateOf(NodeFlags f) {
    return static_cast<NodeState>(f & NF_STATE_MASK);
}
inline constexpr UpdateMode ModeOf(NodeFlags f) {
    return static_cast<UpdateMode>((f & NF_MODE_MASK) >> NF_MODE_SHIFT);
}

}  // namespace orv
