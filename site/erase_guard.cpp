/*
 * Judges whether one update would erase too much on the server. It counts the far erasures on the
 * stack, then counts the far files in the tree and probes the local folder on disk. The first risk
 * found stands, in the order folder state, nothing here, share of files erased.
 */
#include "erase_guard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace orv {

namespace {

struct Counts {
    int farFiles = 0;
    bool anyHere = false;
};

// Folders are not counted as far files, but a folder that is here sets anyHere, so a local side
// holding only empty folders is not LocalEmpty.
void CountNodes(const memodir& folder, Counts& counts) {
    for (int i = 0; i < folder.ChildCount(); ++i) {
        const memofik* child = folder.Child(i);
        if (!child) continue;
        if (child->m_flags & NF_HERE) counts.anyHere = true;
        if (child->IsFolder())
            CountNodes(static_cast<const memodir&>(*child), counts);
        else if (child->m_flags & NF_FAR)
            ++counts.farFiles;
    }
}

EraseRisk LocalFolderRisk(const std::string& folder) {
    if (folder.empty()) return EraseRisk::LocalMissing;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno == EACCES ? EraseRisk::LocalUnreadable : EraseRisk::LocalMissing;
    if (!S_ISDIR(st.st_mode)) return EraseRisk::LocalMissing;
    // stat can succeed on a folder that may not be listed, so opening it is the real test.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return EraseRisk::LocalUnreadable;
    ::closedir(dir);
    return EraseRisk::None;
}

}  // namespace

EraseCheck CheckMassErase(const ConnectionEntry& entry, const memodir& root, const OperationStack& stack) {
    EraseCheck check;
    for (int i = 0; i <= stack.Top(); ++i) {
        const SiteOperation& op = stack.At(i);
        if (op.node && op.code == OP_ERASE_FILE && op.argument == SIDE_FAR) ++check.erasing;
    }
    if (check.erasing == 0) return check;
    Counts counts;
    CountNodes(root, counts);
    check.farFiles = counts.farFiles;
    check.risk = LocalFolderRisk(entry.localFolder);
    if (check.risk == EraseRisk::None && !counts.anyHere) check.risk = EraseRisk::LocalEmpty;
    // Exactly half passes: with 10 far files, 5 erasures give 10 > 10, false, and 6 give 12 > 10,
    // true. The wide type keeps the doubling from overflowing.
    if (check.risk == EraseRisk::None && 2 * static_cast<long long>(check.erasing) > check.farFiles)
        check.risk = EraseRisk::MostFiles;
    return check;
}

}  // namespace orv
