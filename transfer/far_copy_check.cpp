#include "far_copy_check.h"

namespace orv {

FarCopyCheck CheckFarCopy(const memofik& node, const FindRecord* listed, bool text) {
    // A copy a failed send left cut is known broken: no one's work to keep.
    if (!(node.m_flags & NF_FAR) || (node.m_flags & NF_FAR_CUT)) return FarCopyCheck::Unchecked;
    if (!listed) return FarCopyCheck::Missing;
    if (listed->IsFolder()) return FarCopyCheck::Changed;
    // A link that was never looked up has the link's own size in the tree.
    if ((node.m_flags & (NF_LINK | NF_LINK_RESOLVED)) == NF_LINK || listed->IsLink()) return FarCopyCheck::Same;
    const double known = node.m_sizeFar;
    const auto size = static_cast<double>(listed->size);
    if (text) {
        // The ASCII type may have stored CR LF for each LF sent: up to twice the bytes.
        return size >= known && size <= 2 * known ? FarCopyCheck::Same : FarCopyCheck::Changed;
    }
    return size == known ? FarCopyCheck::Same : FarCopyCheck::Changed;
}

}  // namespace orv
