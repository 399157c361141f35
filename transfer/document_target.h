#pragma once
// What a transfer run of a document works on: its entry, rules, tree and stack, and its
// checkpoint, which saves the snapshot while the run goes on. Every display of a document's run
// (the transfer dialog, the headless runner) builds its target here. The document must have a
// tree (CVaskoDoc::Root() not null).

#include "transfer_worker.h"
#include "vasko_doc.h"

namespace orv {

inline RunTarget DocumentTarget(CVaskoDoc& doc) {
    return RunTarget{doc.Entry(), doc.Rules(), *doc.Root(), doc.Stack(), &doc.Checkpoint(), &doc.Sent()};
}

}  // namespace orv
