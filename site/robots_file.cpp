#include "robots_file.h"

#include "atomic_file.h"
#include "entry_paths.h"
#include "local_fs.h"
#include "tree.h"
#include "vasko_doc.h"

namespace orv {

namespace {

constexpr std::string_view kEol = "\r\n";

// Bytes that would end the line, start a comment or read as an escape are written as %XX, so a
// local name can never add a line to the file or change another one.
void AppendEncoded(std::string& out, std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '#' || c == '%') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
}

// The node's robots path without its first `prefixLength` characters (the folder the file is
// made for, and its '/').
std::string CutPath(const memofik& node, std::size_t prefixLength, bool stripNoext) {
    const std::string path = RobotsPath(node.m_path, stripNoext);
    return prefixLength < path.size() ? path.substr(prefixLength) : std::string{};
}

void AppendDisallow(std::string& out, std::string_view path, bool folder) {
    out += "Disallow: /";
    AppendEncoded(out, path);
    // A denied folder that is the file's own folder denies everything: "/" alone, not "//".
    if (folder && !path.empty()) out += '/';
    out += kEol;
}

}  // namespace

std::string RobotsPath(std::string_view nodePath, bool stripNoext) {
    return MergeKey(nodePath, stripNoext);
}

int memofik::WriteRobotsLines(std::string& out, std::size_t prefixLength, bool stripNoext) const {
    if (!(m_flags & NF_DENY)) return 0;
    AppendDisallow(out, CutPath(*this, prefixLength, stripNoext), false);
    return 1;
}

// One line covers a denied folder's whole subtree, so its children are not visited.
int memodir::WriteRobotsLines(std::string& out, std::size_t prefixLength, bool stripNoext) const {
    if (m_flags & NF_DENY) {
        AppendDisallow(out, CutPath(*this, prefixLength, stripNoext), true);
        return 1;
    }
    int lines = 0;
    for (int i = 0; i < m_childCount; ++i)
        if (const memofik* child = Child(i)) lines += child->WriteRobotsLines(out, prefixLength, stripNoext);
    return lines;
}

std::string RobotsText(const memodir& folder, bool stripNoext) {
    std::string text = "User-agent: *";
    text += kEol;
    const std::string own = RobotsPath(folder.m_path, stripNoext);
    (void)folder.WriteRobotsLines(text, own.empty() ? 0 : own.size() + 1, stripNoext);
    return text;
}

RobotsOutcome GenerateRobots(CVaskoDoc& doc, memodir& folder) {
    const ConnectionEntry& entry = doc.Entry();
    if (!entry.manageRobots) return RobotsOutcome::NotManaged;
    const SiteRules& rules = doc.Rules();
    // Without a local folder there is no place for the file (never the disk's root).
    if (rules.m_localRoot.empty()) return RobotsOutcome::Stopped;

    const std::string text = RobotsText(folder, rules.m_noext);
    const std::string name(kRobotsFileName);
    if (!WriteFileAtomically(EntryFolderPath(doc.AppRoot(), entry.name) + "/" + name, text))
        return RobotsOutcome::Stopped;

    // Through the same shortcut resolution as the scan, so the file lands where the folder's
    // children are read from.
    const std::string target = LocalPath(folder.m_path, rules.m_localRoot) + "/" + name;
    std::string old;
    bool longer = false;
    if (ReadFilePrefix(target, text.size(), old, &longer) && !longer && old == text) return RobotsOutcome::Unchanged;
    if (!WriteFileAtomically(target, text)) return RobotsOutcome::Stopped;
    localfs::DirEntry written;
    if (!localfs::LookUp(target, written)) return RobotsOutcome::Stopped;

    folder.ScanOne(name, rules);
    (void)doc.RefreshAndSave();
    return RobotsOutcome::Written;
}

}  // namespace orv
