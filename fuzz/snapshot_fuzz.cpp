// Snapshot reader on arbitrary bytes: it must fail cleanly or give a tree that the writer saves
// and the reader reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orv::SiteRules rules = [] {
        orv::SiteRules r;
        orv::SplitList("htm txt", r.m_textList);
        orv::SplitList("bak", r.m_ignoreList);
        r.m_noext = true;
        return r;
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orv::SnapshotReadResult first = orv::ReadSnapshotBytes(bytes, rules);
    if (first.failed || !first.root) return 0;

    // The first save still holds the bits a load clears; from the second on it is stable.
    std::string saved;
    if (!orv::EncodeSnapshot(*first.root, saved)) std::abort();
    orv::SnapshotReadResult second = orv::ReadSnapshotBytes(saved, rules);
    if (second.failed || !second.root) std::abort();
    std::string again;
    if (!orv::EncodeSnapshot(*second.root, again)) std::abort();
    orv::SnapshotReadResult third = orv::ReadSnapshotBytes(again, rules);
    std::string last;
    if (third.failed || !third.root || !orv::EncodeSnapshot(*third.root, last) || last != again) std::abort();
    return 0;
}
