#pragma once
// The program's icon, painted here so that the window needs no image plugin; the installed
// scalable icon (res/permutel/permutel.svg) shows the same picture.

#include <QIcon>

namespace orv {

QIcon AppIcon();

}  // namespace orv
