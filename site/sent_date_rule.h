#pragma once
// The entry option "send on date change": a local file that went back in time (restored from
// a backup, an older version put back) is sent like one that is newer.

namespace orv {

class memodir;
class SentFiles;

// Normal direction only, after the full refresh: every file in step on both sides whose local
// date is neither the date the snapshot keeps for the server's copy nor the local date
// recorded at its last send becomes a file to send, and its folders are marked. Without a
// record, the snapshot's date alone decides (each send sets it to the local date).
void MarkSentDateChanges(memodir& root, const SentFiles& sent);

}  // namespace orv
