/*
 * Turns a site path into the path one side may use, or refuses it. GuardedPath hands the local
 * side to LocalSide and builds a merge key for the far side. On both, a non-empty site path must
 * pass IsContainedPath before it is mapped, and `out` is assigned only once the checks have
 * passed.
 */
#include "safe_path.h"

#include "site_rules.h"
#include "tree.h"

namespace orv {

bool IsContainedPath(std::string_view path) {
    if (path.empty()) return false;
    // With `<=`, a trailing slash yields one more, empty component: for "a/", start reaches 2, the
    // size, and the path is refused.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// What follows the last component that names a shortcut (all of `sitePath` when none does);
// `through` tells whether there was one.
std::string_view AfterLastShortcut(std::string_view sitePath, bool& through) {
    through = false;
    std::size_t tail = 0;
    for (std::size_t start = 0; start < sitePath.size();) {
        std::size_t end = sitePath.find('/', start);
        if (end == std::string_view::npos) end = sitePath.size();
        if (HasLnkSuffix(sitePath.substr(start, end - start))) {
            through = true;
            tail = end + 1;
        }
        start = end + 1;
    }
    // After a shortcut in last place `tail` is one past the size ("a/b.lnk": 8 against 7), where
    // substr would throw.
    return tail >= sitePath.size() ? std::string_view() : sitePath.substr(tail);
}

bool LocalSide(std::string_view sitePath, std::string_view localRoot, std::string& out) {
    if (localRoot.empty()) return false;  // no local side at all
    if (sitePath.empty()) {
        out = std::string(localRoot);
        return true;
    }
    if (!IsContainedPath(sitePath)) return false;
    std::string built = LocalPath(sitePath, localRoot);
    bool through = false;
    const std::string_view tail = AfterLastShortcut(sitePath, through);
    // Through a shortcut only the end can be compared: "a/b.lnk/c" must give a result ending in
    // "/c", the slash keeping "xc" from matching.
    if (!through) {
        std::string below(localRoot);
        // back() relies on the empty root having been refused above.
        if (below.back() != '/') below += '/';
        if (built != below.append(sitePath)) return false;
    } else if (!tail.empty() && !EndsWith(built, "/" + std::string(tail))) {
        return false;
    }
    out = std::move(built);
    return true;
}

}  // namespace

bool GuardedPath(PathSide side, std::string_view sitePath, std::string_view localRoot, bool stripNoext,
                 std::string& out) {
    if (side == PathSide::Here) return LocalSide(sitePath, localRoot, out);
    // The key drops ".lnk" and ".noext": "...lnk" would become "..", so the key is checked too.
    if (!IsContainedPath(sitePath)) return false;
    std::string far = MergeKey(sitePath, stripNoext);
    if (!IsContainedPath(far)) return false;
    out = std::move(far);
    return true;
}

}  // namespace orv
