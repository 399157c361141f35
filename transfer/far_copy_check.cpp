#include "far_copy_check.h"

namespace orv {

ListedTime ListedTimeOf(const FindRecord& listed) {
    // A listing without times leaves them 0; no copy is dated 1970.
    if (listed.modified == 0 || listed.resolution <= 0) return {};
    return ListedTime{listed.modified, listed.resolution};
}

bool ListedCopyAgrees(double knownSize, bool text, const ListedTime& knownTime, const FindRecord& listed) {
    const auto size = static_cast<double>(listed.size);
    // The ASCII type may have stored CR LF for each LF sent: up to twice the bytes.
    const bool sameSize = text ? size >= knownSize && size <= 2 * knownSize : size == knownSize;
    return sameSize && ListedTimesAgree(knownTime, ListedTimeOf(listed));
}

FarCopyCheck CheckFarCopy(const memofik& node, const FindRecord* listed, bool text, const ListedTime& knownTime) {
    // A copy a failed send left cut is known broken: no one's work to keep.
    if (!(node.m_flags & NF_FAR) || (node.m_flags & NF_FAR_CUT)) return FarCopyCheck::Unchecked;
    if (!listed) return FarCopyCheck::Missing;
    if (listed->IsFolder()) return FarCopyCheck::Changed;
    // A link that was never looked up has the link's own size in the tree.
    if ((node.m_flags & (NF_LINK | NF_LINK_RESOLVED)) == NF_LINK || listed->IsLink()) return FarCopyCheck::Same;
    return ListedCopyAgrees(node.m_sizeFar, text, knownTime, *listed) ? FarCopyCheck::Same : FarCopyCheck::Changed;
}

}  // namespace orv
