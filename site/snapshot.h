#pragma once
// The snapshot file of an entry: its site tree as last known, mainly the server side.
//
// The file is a version word and then the root folder as an archive object (see
// snapshot_archive.h); each node stores its path, date and size Far, flags and (for links) the
// link target, each folder the number of its children present Far and then those children.
// Reading clears the bits the local scan and the inheritance pass recompute. Files of the older
// flat format are turned into a tree with the entry's rules; a file of an unknown version
// counts as an empty site.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "entry_paths.h"
#include "site_rules.h"
#include "tree.h"

namespace orv {

inline constexpr std::uint32_t kSnapshotVersion = 0xF1E2D306;
inline constexpr std::uint32_t kSnapshotVersionAlike = 0xF1E2D307;  // read as the current one
inline constexpr std::uint32_t kSnapshotVersionFlat = 0xF1E2D305;
// The flat format holds at most this many records after the root.
inline constexpr int kMaxFlatRecords = 8095;
// Larger files are not taken for snapshots (a site of a million nodes needs less than 100 MB).
inline constexpr std::size_t kMaxSnapshotFileSize = std::size_t{512} << 20;
// How much of the template snapshot a reset copies.
inline constexpr std::size_t kTemplateCopySize = 4096;
// Where a snapshot that could not be read is kept.
inline constexpr std::string_view kDamagedSuffix = ".damaged";

using SnapshotProgress = std::function<void(std::string_view)>;

struct SnapshotReadResult {
    // The root read; null when the version is unknown (an empty site) or on failure.
    std::unique_ptr<memodir> root;
    // The file could not be read or is damaged; `error` says why. The caller resets it.
    bool failed = false;
    std::string error;
};

// Reads a snapshot held in memory. `rules` serve the flat format (text marks, ignore tests,
// the ".noext" option). `progress` gets each folder's path; when empty, rules.m_progress does.
SnapshotReadResult ReadSnapshotBytes(std::string_view bytes, const SiteRules& rules,
                                     const SnapshotProgress& progress = {});
// The same on a file; a file that cannot be opened is a failure.
SnapshotReadResult ReadSnapshotFile(const std::string& path, const SiteRules& rules,
                                    const SnapshotProgress& progress = {});

// The bytes of the snapshot of `root` in the current version. Fails only on a tree deeper than
// the reader accepts.
[[nodiscard]] bool EncodeSnapshot(const memodir& root, std::string& out);
// Writes the snapshot of `root` to `path` atomically.
[[nodiscard]] bool WriteSnapshotFile(const std::string& path, const memodir& root,
                                     std::string* error = nullptr);

// Writes the first kTemplateCopySize bytes of the template to `path` (atomically).
[[nodiscard]] bool CopyTemplateSnapshot(const std::string& templatePath, const std::string& path,
                                        std::string* error = nullptr);
// After a failed read: keeps the damaged file aside as `path` + ".damaged" (replacing an older
// one) and puts a copy of the template in its place. The template is read first, so a missing
// template leaves the damaged file where it was.
[[nodiscard]] bool ResetDamagedSnapshot(const std::string& path, const std::string& templatePath,
                                        std::string* error = nullptr);

}  // namespace orv
