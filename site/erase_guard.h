#pragma once
// A guard against wiping a site. A local folder that is missing (a disk that is not mounted),
// unreadable or empty looks to the comparison like a site whose pages were all deleted, and an
// update would then erase every file on the server. An update that erases files on the far side
// while its local side is in such a state, or that erases more than half of the files the far
// side holds, is a mass erase: the caller must not run it unless someone says they mean it.

#include "connection_entry.h"
#include "site_operation.h"
#include "tree.h"

namespace orv {

enum class EraseRisk {
    None,
    LocalMissing,     // no local folder set, or nothing (or no folder) at its path
    LocalUnreadable,  // the local folder cannot be listed
    LocalEmpty,       // the scan found nothing Here
    MostFiles,        // more than half of the far files would be erased
};

struct EraseCheck {
    EraseRisk risk = EraseRisk::None;
    int erasing = 0;   // far files the stack erases
    int farFiles = 0;  // files the far side holds, as the tree knows it
};

// Looks at the operations of one update in `stack`: None when they erase no far file.
EraseCheck CheckMassErase(const ConnectionEntry& entry, const memodir& root, const OperationStack& stack);

}  // namespace orv
