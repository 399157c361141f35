#pragma once
// The per-folder merge index behind memodir::MergeIndexScope (private to the tree's sources).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tree.h"

namespace orv {

// Children by the letter-case-folded merge key, files and folders apart. Each bucket lists its
// nodes in child order, so its front is what the linear first-match search would find.
struct memodir::MergeIndex {
    explicit MergeIndex(bool strip) : stripNoext(strip) {}

    // Files a node appended after every node already filed.
    void Add(memofik* node);
    void Remove(const memofik* node);
    // Files the node again after its path changed (a merge under the other ".noext" option may
    // change what the key is under this one).
    void Rekey(memofik* node);
    // First node of the bucket whose key equals `key` exactly (exactCase) or without regard
    // to case; null when none.
    memofik* Find(const std::string& key, bool folder, bool exactCase) const;

    // Nodes keep their place in child order through appends and compaction, so the order in
    // which they were filed is child order.
    using Bucket = std::vector<std::pair<std::uint64_t, memofik*>>;
    struct Filed {
        std::string key;  // folded
        std::uint64_t order;
    };
    void Insert(memofik* node, const Filed& filed);
    void Erase(const memofik* node, const Filed& filed);

    bool stripNoext;
    std::uint64_t nextOrder = 0;
    std::unordered_map<std::string, Bucket> files;
    std::unordered_map<std::string, Bucket> folders;
    std::unordered_map<const memofik*, Filed> filed;
    mutable std::string lookup;  // Find's folded key, kept to spare an allocation per merge
};

}  // namespace orv
