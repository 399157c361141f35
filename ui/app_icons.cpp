/*
 * Builds node state icons by layering small SVGs and keeps each finished icon for later calls. A
 * slot number is first turned into a Recipe, which names the base picture, the badge, its side and
 * the shortcut mark. Compose paints that recipe at one size, from the base up to the corner marks,
 * and Build gathers the sizes into one icon. StateIcon is the entry to that path and holds its
 * cache, while CommandIcon answers from a table and cache of its own. Neither cache is locked,
 * which is why both calls are tied to one thread.
 */
#include "app_icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <array>

#include "command_table.h"
#include "listing_cells.h"

namespace orv {

namespace {

// The bases and overlays in res/icons/state. A badge on the right acts on the server, one on
// the left acts on the local folder (imports included); the shortcut mark sits top left, the
// incident or conflict mark top right.
enum class Base { Dots, Server, Drive, File, TextFile, Folder, ImportFolder, UpFolder };
enum class Badge { None, Send, Fetch, Create, Erase, InStep, Excluded, Changed };
enum class Side { Far, Here };

// The defaults matter: short forms below such as {Base::Folder} leave the other fields at no
// badge, right side and no shortcut.
struct Recipe {
    Base base = Base::Dots;
    Badge badge = Badge::None;
    Side side = Side::Far;
    bool shortcut = false;
};

// The switch has no default case, so a compiler that checks enum switches can report a new Base
// without a name; the return after it covers values outside the enum.
const char* BaseFile(Base b) {
    switch (b) {
        case Base::Dots:
            return "dots";
        case Base::Server:
            return "server";
        case Base::Drive:
            return "drive";
        case Base::File:
            return "file";
        case Base::TextFile:
            return "file-text";
        case Base::Folder:
            return "folder";
        case Base::ImportFolder:
            return "folder-import";
        case Base::UpFolder:
            return "folder-up";
    }
    return "dots";
}

// Null means that no badge is drawn; Compose tests for it before it loads a picture.
const char* BadgeFile(Badge b) {
    switch (b) {
        case Badge::Send:
            return "send";
        case Badge::Fetch:
            return "fetch";
        case Badge::Create:
            return "create";
        case Badge::Erase:
            return "erase";
        case Badge::InStep:
            return "insync";
        case Badge::Excluded:
            return "excluded";
        case Badge::Changed:
            return "changed";
        case Badge::None:
            break;
    }
    return nullptr;
}

// The folder states 12..20 and the file states 31..37.
Recipe FolderState(int state) {
    switch (state) {
        case ST_CREATE_FOLDER_FAR:
            return {Base::Folder, Badge::Create, Side::Far};
        case ST_ERASE_FOLDER_FAR:
            return {Base::Folder, Badge::Erase, Side::Far};
        case ST_FOLDER_OK:
            return {Base::Folder, Badge::InStep, Side::Far};
        case ST_FOLDER_EXCLUDED:
            return {Base::Folder, Badge::Excluded, Side::Far};
        case ST_FOLDER_CHANGED:
            return {Base::Folder, Badge::Changed, Side::Far};
        case ST_CREATE_FOLDER_HERE:
            return {Base::Folder, Badge::Create, Side::Here};
        case ST_ERASE_FOLDER_HERE:
            return {Base::Folder, Badge::Erase, Side::Here};
        case ST_IMPORT_FOLDER_OK:
            return {Base::ImportFolder, Badge::InStep, Side::Here};
        case ST_IMPORT_FOLDER_CHANGED:
            return {Base::ImportFolder, Badge::Changed, Side::Here};
        default:
            return {Base::Folder};
    }
}

Recipe FileState(int state, Base base) {
    switch (state) {
        case ST_EXPORT:
            return {base, Badge::Send, Side::Far};
        case ST_ERASE_FAR:
            return {base, Badge::Erase, Side::Far};
        case ST_FILE_OK:
            return {base, Badge::InStep, Side::Far};
        case ST_FILE_EXCLUDED:
            return {base, Badge::Excluded, Side::Far};
        case ST_IMPORT:
            return {base, Badge::Fetch, Side::Here};
        case ST_ERASE_HERE:
            return {base, Badge::Erase, Side::Here};
        case ST_IMPORT_OK:
            return {base, Badge::InStep, Side::Here};
        default:
            return {base};
    }
}

// Shifts the slot ranges onto the two state functions, so that the shortcut and text variants of a
// state share one case there. A slot that fits no range ends as plain dots.
Recipe RecipeOf(int slot) {
    // Slots 1-5 and 6-10: a server and a local root, plain, in step, (3/8) as a root, excluded,
    // to erase.
    if (slot >= 1 && slot <= 10) {
        const Base base = slot <= 5 ? Base::Server : Base::Drive;
        static const Badge badges[] = {Badge::None, Badge::InStep, Badge::None, Badge::Excluded,
                                       Badge::Erase};
        // Both groups of five share this table: slot 9 has the drive base and (9 - 1) % 5 = 3, the
        // excluded badge.
        return {base, badges[(slot - 1) % 5], Side::Far};
    }
    if (slot == 11) return {Base::File, Badge::Changed, Side::Far};
    if (slot >= 12 && slot <= 20) return FolderState(slot);
    if (slot >= 21 && slot <= 29) {
        // FolderState knows only the unshifted states; without the offset it would fall to its
        // default and lose the badge.
        Recipe r = FolderState(slot - kSlotFolderShortcutOffset);
        r.shortcut = true;
        return r;
    }
    if (slot == kSlotUpFolder) return {Base::UpFolder};
    if (slot >= 31 && slot <= 37) return FileState(slot, Base::File);
    // The same seven states on the text picture: slot 40 is read as state 33.
    if (slot >= 38 && slot <= 44) return FileState(slot - 7, Base::TextFile);
    if (slot >= 45 && slot <= 58) {
        const bool text = slot >= 52;
        // Two runs of seven, 45..51 for plain files and 52..58 for text files, both moved back to
        // 31..37. Slot 47 gives 47 - 14 = 33 and slot 54 gives 54 - 21 = 33, the same state on the
        // other base.
        Recipe r = FileState(slot - (text ? 21 : 14), text ? Base::TextFile : Base::File);
        r.shortcut = true;
        return r;
    }
    return {Base::Dots};
}

// Each call loads its SVG from the resources again; the cache in StateIcon limits that to one
// build per icon.
void Render(QPainter& p, const QString& name, const QRectF& where, qreal opacity = 1.0) {
    QSvgRenderer renderer(QStringLiteral(":/icons/state/%1.svg").arg(name));
    p.setOpacity(opacity);
    renderer.render(&p, where);
    p.setOpacity(1.0);
}

QPixmap Compose(const Recipe& r, bool incident, bool conflict, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap starts with undefined content, so it is cleared to keep the uncovered parts
    // see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // At size 16 a badge measures 9.92, so one on the right starts at x = 6.08.
    const qreal b = s * 0.62;  // badges stay readable at 16 pixels
    // An excluded node's picture is faded behind its mark.
    Render(p, QLatin1String(BaseFile(r.base)), QRectF(0, 0, s, s), r.badge == Badge::Excluded ? 0.45 : 1.0);
    if (const char* badge = BadgeFile(r.badge)) {
        const qreal x = r.side == Side::Far ? s - b : 0;
        Render(p, QLatin1String(badge), QRectF(x, s - b, b, b));
    }
    // The order of drawing counts: the marks are too large to fit side by side, and a later one
    // covers part of an earlier one.
    if (r.shortcut) Render(p, QStringLiteral("shortcut"), QRectF(0, 0, b * 0.85, b * 0.85));
    if (conflict)
        Render(p, QStringLiteral("conflict"), QRectF(s - b, 0, b, b));
    else if (incident)
        Render(p, QStringLiteral("incident"), QRectF(s - b, 0, b, b));
    return pixmap;
}

// QIcon shrinks a pixmap to fit but does not enlarge it, hence several sizes: a request for 24
// pixels is served from the 32 pixel drawing.
QIcon Build(int slot, bool incident, bool conflict) {
    const Recipe r = RecipeOf(slot);
    QIcon icon;
    for (int size : {16, 32, 64}) icon.addPixmap(Compose(r, incident, conflict, size));
    return icon;
}

struct CommandPicture {
    int command;
    const char* name;  // the theme's name, and the name of our fallback in res/icons/actions
};

// CommandIcon takes the first row that matches, so a second row for the same command would have no
// effect.
constexpr CommandPicture kCommandPictures[] = {
    {cmd::kExit, "application-exit"},
    {cmd::kDailyUpdate, "appointment-new"},
    {cmd::kManager, "network-server"},
    {cmd::kClose, "window-close"},
    {cmd::kNextWindow, "go-next"},
    {cmd::kRefresh, "view-refresh"},
    {cmd::kAspect, "view-grid"},
    {cmd::kToolbarSize, "zoom-in"},
    {cmd::kPreferences, "preferences-system"},
    {cmd::kExplorer, "system-file-manager"},
    {cmd::kBrowser, "web-browser"},
    {cmd::kParentFolder, "go-up"},
    {cmd::kDangerOn, "dialog-warning"},
    {cmd::kDangerOff, "security-high"},
    {cmd::kImportListing, "folder-download"},
    {cmd::kTodo, "view-list"},
    {cmd::kUpdateAll, "network-transmit"},
    {cmd::kImportInfos, "network-receive"},
    {cmd::kDownloadSite, "go-down"},
    {cmd::kEraseWeb, "edit-delete"},
    {cmd::kBackToListing, "go-previous"},
    {cmd::kSelectAll, "edit-select-all"},
    {cmd::kTips, "dialog-information"},
    {cmd::kHelp, "help-contents"},
    {cmd::kAbout, "help-about"},
    {cmd::kSplash, "image-x-generic"},
};

}  // namespace

const QIcon& StateIcon(int slot, bool incident, bool conflict) {
    static std::array<QIcon, kIconSlotCount * 4> icons;
    // Must come before the index is formed: the array has no place for other slots, and a negative
    // one would wrap round in the cast.
    if (slot < 0 || slot >= kIconSlotCount) slot = kSlotNoState;
    // Four icons per slot, with the incident in bit 0 and the conflict in bit 1: slot 12 with only
    // a conflict is at 12 * 4 + 2 = 50.
    QIcon& icon = icons[static_cast<std::size_t>(slot * 4 + (incident ? 1 : 0) + (conflict ? 2 : 0))];
    // Build adds pixmaps for whatever slot it gets, so a null icon here means that it has not been
    // drawn yet.
    if (icon.isNull()) icon = Build(slot, incident, conflict);
    return icon;
}

QIcon CommandIcon(int command) {
    static QHash<int, QIcon> cache;
    if (auto it = cache.constFind(command); it != cache.constEnd()) return *it;
    QIcon icon;
    for (const CommandPicture& c : kCommandPictures) {
        if (c.command != command) continue;
        const QString name = QLatin1String(c.name);
        icon = QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/actions/%1.svg").arg(name)));
        break;
    }
    // A command without a row is stored too, as a null icon, so the table is searched once per
    // command.
    cache.insert(command, icon);
    return icon;
}

}  // namespace orv
