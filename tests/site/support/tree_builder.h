#pragma once
// Small helpers to build site trees by hand in tests. Header-only on purpose: only the tests
// that include it link the tree.
//
//     auto root = test::MakeRoot();
//     memodir& a = test::AddFolder(*root, "a", NF_HERE | NF_FAR);
//     memofik& f = test::AddFile(a, "f.htm", NF_HERE, 100, 0, 10, 0);   // path "a/f.htm"

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "site_operation.h"
#include "tree.h"

namespace orv::test {

// A root as a load leaves it: capacity 64, present on both sides.
inline std::unique_ptr<memodir> MakeRoot() {
    return std::make_unique<memodir>(64, nullptr, "", NF_HERE | NF_FAR, 0, 0, 0.0, 0.0);
}

inline std::string ChildPath(const memodir& parent, std::string_view name) {
    return parent.m_path.empty() ? std::string(name) : parent.m_path + "/" + std::string(name);
}

inline memofik& AddFile(memodir& parent, std::string_view name, NodeFlags flags, SiteTime dateHere = 0,
                        SiteTime dateFar = 0, double sizeHere = 0, double sizeFar = 0) {
    auto node = std::make_unique<memofik>(&parent, ChildPath(parent, name), flags, dateHere, dateFar,
                                          sizeHere, sizeFar);
    memofik& ref = *node;
    parent.AppendChild(std::move(node));
    return ref;
}

inline memodir& AddFolder(memodir& parent, std::string_view name, NodeFlags flags, int capacity = 4) {
    auto node = std::make_unique<memodir>(capacity, &parent, ChildPath(parent, name), flags, 0, 0, 0.0, 0.0);
    memodir& ref = *node;
    parent.AppendChild(std::move(node));
    return ref;
}

// The children's paths, in slot order.
inline std::vector<std::string> ChildPaths(const memodir& folder) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(folder.ChildCount()));
    for (int i = 0; i < folder.ChildCount(); ++i)
        out.push_back(folder.Child(i) ? folder.Child(i)->m_path : std::string("<null>"));
    return out;
}

// The stack in execution order (top first), one "code side path" per entry; "-" = cancelled.
inline std::vector<std::string> ExecutionOrder(const OperationStack& list) {
    std::vector<std::string> out;
    for (int i = list.Top(); i >= 0; --i) {
        const SiteOperation& op = list.At(i);
        std::ostringstream line;
        line << op.code << ' ' << (op.argument == SIDE_HERE ? "here" : "far") << ' '
             << (op.node ? op.node->m_path : std::string("-"));
        out.push_back(line.str());
    }
    return out;
}

}  // namespace orv::test
