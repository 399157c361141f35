#pragma once
// CSiteFinder: one listing or one lookup on the far side, whichever the far side is (an FTP
// server through its listing parser, or a local folder in emulation), read entry by entry.
//
//     CSiteFinder finder(far);
//     if (finder.FindFirst("docs/*", &err)) do { use(finder.Record()); } while (finder.FindNext());
//     finder.Close();
//
// A pattern ending in "*" lists the folder before it; any other pattern looks up that one path.

#include <string>
#include <vector>

#include "far_side.h"

namespace orv {

class CSiteFinder {
public:
    explicit CSiteFinder(FarSide& far) : m_far(far) {}
    ~CSiteFinder() { Close(); }
    CSiteFinder(const CSiteFinder&) = delete;
    CSiteFinder& operator=(const CSiteFinder&) = delete;

    // False when nothing was found; then Failed() tells whether the far side could not answer
    // (`err` says why: for a listing, err.missing marks a folder the far side says it lacks).
    bool FindFirst(const std::string& pattern, FarError* err);
    bool Failed() const { return m_failed; }
    bool FindNext();
    void Close() {
        m_records.clear();
        m_index = 0;
        m_failed = false;
    }

    const FindRecord& Record() const { return m_records[m_index]; }
    // Entries found by the last FindFirst.
    std::size_t Count() const { return m_records.size(); }
    bool IsDots() const { return Record().name == "." || Record().name == ".."; }
    const std::string& Name() const { return Record().name; }
    bool HasAttribute(std::uint32_t attribute) const { return (Record().attributes & attribute) != 0; }
    // A folder; otherwise `linkTarget` receives the target of a link (empty for a plain file).
    bool IsFolder(std::string& linkTarget) const {
        linkTarget = Record().IsFolder() ? std::string() : Record().linkTarget;
        return Record().IsFolder();
    }
    // A link that is not a folder, whether or not the listing gave its target.
    bool IsLink() const { return !Record().IsFolder() && Record().IsLink(); }

private:
    FarSide& m_far;
    std::vector<FindRecord> m_records;
    std::size_t m_index = 0;
    bool m_failed = false;
};

}  // namespace orv
