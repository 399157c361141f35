#pragma once
// What each node needs so that both sides become equal, and how that becomes work and text.
//
// The node operations (ComputeStates, ComputeOwnState, PropagateChange, ListOperations,
// ListAncestorOperations, ListEraseFar, AppendReport, ReportAncestors) are members of the tree
// classes (tree.h); this header adds what lives beside the tree.

#include <cstddef>
#include <cstdint>
#include <string>

#include "node_flags.h"
#include "tree.h"

namespace orv {

struct ConnectionEntry;
class SiteRules;

// The operation a state asks for. code 0 = none (the other fields are then meaningless).
struct StateOperation {
    std::int32_t code = 0;
    std::int32_t side = SIDE_FAR;  // the argument word of the SiteOperation
    int operands = 0;              // 1 = a path; 2 = source and destination
    bool erase = false;
    int labelId = 0;  // numbered text of the report label
};

StateOperation OperationOf(NodeState state);

// The report stops taking lines once it holds this many characters (the window's to-do box);
// kNoReportLimit takes every line (the dry run of a script).
inline constexpr std::size_t kReportLimit = 32256;
inline constexpr std::size_t kNoReportLimit = static_cast<std::size_t>(-1);

// The to-do report of `count` nodes (the first one decides the heading's selection note):
// replaces `text` with the heading, then the lines of the first node's ancestors that have an
// operation, then each node's lines, in execution order. Returns the number of lines.
int BuildReport(std::string& text, const ConnectionEntry& entry, const SiteRules& rules,
                const memofik* const* nodes, int count, std::size_t limit = kReportLimit);

// The operations of a selection (then the caller adds its ancestors'), grouped as a folder
// groups its children: the nodes that erase run first, then the text files, the other files and
// the folders.
void ListSelectionOperations(OperationStack& list, memofik* const* nodes, int count);

// Inheritance from the root, compaction and statistics, then every state: what every caller
// runs after changing flags or presence. `root` must be the root of its tree.
void FullRefresh(memodir& root, bool reverse);

// "consider that selected files are synchronized": the selection's Far side becomes its Here
// side, and the ancestors of the selection are marked as present on the server. `shown` is the
// folder the listing shows; it is compacted before the refresh. Selected nodes that are not
// Here are left as they are, their contents may be destroyed.
void ConsiderSynchronized(memodir& root, memodir& shown, memofik* const* nodes, int count, bool reverse);

// "consider that selected files are to synchronize": the selection's Far side is forgotten
// (excluded nodes keep it); nodes left on neither side are destroyed by the refresh, so the
// caller must not use the selection's pointers afterwards.
void ConsiderToSynchronize(memodir& root, memodir& shown, memofik* const* nodes, int count, bool reverse);

}  // namespace orv
