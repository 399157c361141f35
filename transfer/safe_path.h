#pragma once
// The one gate for every path the transfer worker hands to the local file system or to the far
// side. Node paths are made of names that passed their own checks; this is the second wall, so
// that whatever made a node path (a listing, the scan, a snapshot, a rename), no operation
// reaches outside the entry's local folder or climbs above the remote root.
//
//     std::string far;
//     if (!GuardedPath(PathSide::Far, node.m_path, root, noext, far)) refuse the operation;

#include <string>
#include <string_view>

namespace orv {

// True when `path` is relative and each of its '/'-separated components is a name: not empty,
// not "." or "..", without NUL. The empty path is not such a path.
bool IsContainedPath(std::string_view path);

enum class PathSide { Here, Far };

// The path that the site path `sitePath` (a node path) has on one side, checked:
// - Far: its merge key, relative to the remote root; the root itself ("") is refused.
// - Here: LocalPath below `localRoot`; "" gives the local folder itself. Refused without a
//   local folder, and when the result is not the local folder followed by the site path. A path
//   through a shortcut (a ".lnk" component) leads where that shortcut points: what follows the
//   last one must still end the result.
// On refusal `out` is left as it was.
[[nodiscard]] bool GuardedPath(PathSide side, std::string_view sitePath, std::string_view localRoot,
                               bool stripNoext, std::string& out);

}  // namespace orv
