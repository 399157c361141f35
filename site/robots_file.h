#pragma once
// robots.txt from the deny flags of the site tree.
//
// The file holds "User-agent: *" and one "Disallow: /path" line per denied node in tree order
// ("Disallow: /path/" for a folder, which then covers its whole subtree), every line ending in
// CR LF. For a folder F the paths are relative to F and the file goes into F's place in the
// local copy, where the next update sends it like any other changed file.

#include <string>
#include <string_view>

namespace orv {

class CVaskoDoc;
class memodir;

// "robots.txt is not managed": the entry's option is off.
inline constexpr int kTextRobotsNotManaged = 814;
inline constexpr std::string_view kRobotsFileName = "robots.txt";

// A node's path as robots.txt names it: its merge key (every ".lnk" out and, with stripNoext,
// a trailing ".noext" out), which is also its path on the server.
std::string RobotsPath(std::string_view nodePath, bool stripNoext);

// The whole file for `folder` (paths relative to it).
std::string RobotsText(const memodir& folder, bool stripNoext);

enum class RobotsOutcome {
    NotManaged,  // the entry's robots option is off: show kTextRobotsNotManaged
    Stopped,     // a file could not be written or read back: nothing more was done
    Unchanged,   // the local robots.txt already held these bytes: nothing changed
    Written,     // the local robots.txt was replaced; the tree has it Here and is saved
};

// Generates robots.txt for `folder` of `doc`: the bytes go to the entry's own folder (a working
// copy) and, when they differ from it, over the robots.txt of the folder's local place, both
// written whole through a temporary file. The new file is then merged into `folder` as the scan
// would see it, and the document is refreshed and saved. The caller redraws its views.
[[nodiscard]] RobotsOutcome GenerateRobots(CVaskoDoc& doc, memodir& folder);

}  // namespace orv
