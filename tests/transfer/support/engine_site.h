#pragma once
// An entry as the document holds it, on real folders: `here` is the local folder, `far` the
// folder that drive letter Z names in local emulation. The run goes through HeadlessRunner, as
// the unattended program runs it.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "comparison.h"
#include "connection_entry.h"
#include "ftp_far_side.h"
#include "temp_dir.h"
#include "headless_runner.h"
#include "site_rules.h"
#include "tree.h"

namespace orv::enginetest {

using Sandbox = test::TempDir;

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline std::int64_t ModTime(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : -1;
}

class EngineSite {
public:
    explicit EngineSite(std::shared_ptr<FarSideFactory> factory = nullptr) {
        dir.MakeDir("here");
        dir.MakeDir("far");
        entry.serverUrl = "Z";
        entry.localFolder = dir / "here";
        entry.retries = 3;
        runner = std::make_unique<HeadlessRunner>(
            factory ? factory : std::make_shared<StandardFarSides>(DriveMap{{'Z', dir / "far"}}));
        NewTree();
    }

    std::string Here(const std::string& rel) const { return dir / ("here/" + rel); }
    std::string Far(const std::string& rel) const { return dir / ("far/" + rel); }

    // A fresh tree (an empty snapshot), as a document that has never seen the server.
    void NewTree() {
        root = std::make_unique<memodir>(64, nullptr, std::string(), NF_HERE | NF_FAR, 0, 0, 0.0, 0.0);
    }
    // The document's load: rules from the entry, local scan, states.
    void Load() {
        rules.SetFromEntry(entry);
        root->m_flags |= NF_HERE | NF_FAR;
        root->ScanFolder(std::string(), rules);
        for (int i = 0; i < root->ChildCount(); ++i)
            if (memofik* child = root->Child(i)) child->RecheckIgnoreByParameters(rules);
        FullRefresh(*root, false);
    }
    // The document's load from its saved snapshot: each node keeps what the snapshot keeps of
    // its flags (a file gone here loses NF_HERE), then the load above.
    void Reload() {
        ClearOnLoad(*root);
        Load();
    }
    RunTarget Target() { return RunTarget{entry, rules, *root, stack, nullptr, sent}; }

    // "Update the whole site": the root's operations, run with the entry's retries.
    TransferResult UpdateAll() {
        stack.Clear();
        root->ListOperations(stack);
        return RunAndRefresh(entry.retries);
    }
    TransferResult RunAndRefresh(int attempts) {
        last = runner->Run(Target(), attempts);
        FullRefresh(*root, false);
        return last;
    }
    // Reads the whole far side into the tree (the information request on the root).
    TransferResult ReadFarListing() {
        stack.Clear();
        (void)stack.Push(root.get(), 0, OP_INFO);
        return RunAndRefresh(1);
    }
    memofik* Node(const std::string& path) { return root->FindByPath(path); }

    std::string LogText() const {
        std::ostringstream out;
        for (const std::string& line : runner->Log()) out << line << '\n';
        return out.str();
    }

    static void ClearOnLoad(memofik& node) {
        node.m_flags &= NF_KEEP_ON_LOAD;
        if (auto* folder = dynamic_cast<memodir*>(&node))
            for (int i = 0; i < folder->ChildCount(); ++i)
                if (memofik* child = folder->Child(i)) ClearOnLoad(*child);
    }

    Sandbox dir;
    ConnectionEntry entry;
    SiteRules rules;
    std::unique_ptr<memodir> root;
    OperationStack stack;
    std::unique_ptr<HeadlessRunner> runner;
    TransferResult last;
    SentFiles* sent = nullptr;  // the record of what was sent, when a test gives one
};

}  // namespace orv::enginetest
