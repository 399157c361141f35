#pragma once
// The program's pictures: the icon of each node state slot, composed from a few base pictures
// and overlays, and the icon of each command, from the desktop's icon theme with our own SVG
// as the fallback. User-interface thread only.

#include <QIcon>

namespace orv {

// The picture of icon slot `slot` (0..58; anything else gives slot 0), drawn for 16 and 32
// pixels; with `incident` it carries the mark of a failed transfer, with `conflict` the mark of
// a server copy someone else changed (in the same corner: the conflict is the newer news).
const QIcon& StateIcon(int slot, bool incident = false, bool conflict = false);

// The icon of a command (toolbar button); a null icon for a command without a picture.
QIcon CommandIcon(int command);

}  // namespace orv
