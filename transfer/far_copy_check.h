#pragma once
// Whether the server's copy of a file is still the one the site tree knows, from a fresh
// listing of its folder: checked before the file is replaced or erased, so that what someone
// else put there in the meantime is left alone.
//
// The tree knows the server's size of a file: the bytes last sent (for a text file sent in text
// type, before the server turned its line ends into its own), or the size a listing gave. Its date far
// is the local date at the last send, not the server's date of that copy, so that date says
// nothing here; the server's own listed time of the copy, where the record of the last send
// holds one, does: a copy of the same size listed at another time is someone else's.

#include "far_clock.h"
#include "ftp_listing.h"
#include "tree.h"

namespace orv {

enum class FarCopyCheck {
    Unchecked,  // the tree knows no whole copy on the server: nothing to compare
    Same,       // the listed copy may well be the known one
    Changed,    // the listed copy is not the known one
    Missing,    // the tree knows a copy the listing no longer gives
};

// `listed`: the folder listing's entry of the node's name, null when there is none. `text`: the
// known copy may have gone in text type (a text file by the entry's extensions, unless the
// record of the last send says it went as its bytes). `knownTime`: the server's listed time of
// the known copy, when it was seen (unknown: the size alone decides).
[[nodiscard]] FarCopyCheck CheckFarCopy(const memofik& node, const FindRecord* listed, bool text,
                                        const ListedTime& knownTime = {});

// The size and time rule alone: whether `listed` may be the copy of `knownSize` bytes (sent in
// text type: `text`) listed at `knownTime`.
[[nodiscard]] bool ListedCopyAgrees(double knownSize, bool text, const ListedTime& knownTime,
                                    const FindRecord& listed);

// The time a listing gives an entry; unknown where it gave none (no time fact, or an entry the
// engine noted itself after a send).
[[nodiscard]] ListedTime ListedTimeOf(const FindRecord& listed);

}  // namespace orv
