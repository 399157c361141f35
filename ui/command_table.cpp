/*
 * Keeps the toolbar's buttons in one fixed table and filters it by the mode, the number of open
 * documents and the hide-management setting, in a single pass so that the placed commands keep the
 * table's order.
 */
#include "command_table.h"

#include <algorithm>

namespace orv {

const std::vector<ToolbarEntry>& ToolbarTable() {
    using namespace cmd;
    static const std::vector<ToolbarEntry> table = {
        {kExit, 0xFF},
        {0},
        {kDailyUpdate, 0x00},
        {kManager, 0xFF},
        {kClose, 0xFE},
        {kNextWindow, 0xFE},
        {kRefresh, 0xFE},
        {0},
        {kAspect, 0xEE},
        {kToolbarSize, 0xFF},
        {kPreferences, 0xFF},
        {kExplorer, 0xFF},
        {kBrowser, 0xFF},
        {0},
        {kParentFolder, 0xEC},
        {kDangerOn, 0x04},
        {kDangerOff, 0x08},
        {kImportListing, 0xC8},
        {0},
        {kTodo, 0xEE},
        {kUpdateAll, 0x84},
        {kImportInfos, 0x04},
        {kDownloadSite, 0x48},
        {kEraseWeb, 0x08},
        {0},
        {kBackToListing, 0x10},
        {0},
        {kSelectAll, 0xCE},
        {0},
        {kTips, 0x01},
        {kHelp, 0xFF},
        {kAbout, 0xFF},
        {kSplash, 0x00},
    };
    return table;
}

std::vector<int> ToolbarLayout(int mode, int openDocuments, bool hideManagement) {
    const unsigned bits = static_cast<unsigned>(mode);
    std::vector<int> out;
    bool separatorPending = false;
    for (const ToolbarEntry& e : ToolbarTable()) {
        if (e.command == 0) {
            // A separator is only noted here and is placed by the next button that passes, so
            // leading, doubled and trailing separators vanish.
            separatorPending = !out.empty();
            continue;
        }
        // Mode 0x04 keeps kClose (0xFE & 0x04 is 0x04) and drops kEraseWeb (0x08 & 0x04 is 0). A
        // zero mask is refused on its own, because mode 0 would otherwise let it through.
        if (e.mask == 0 || (e.mask & bits) != bits) continue;
        if (hideManagement && (e.command == cmd::kDownloadSite || e.command == cmd::kEraseWeb ||
                               e.command == cmd::kDangerOn || e.command == cmd::kSelectAll))
            continue;
        if (e.command == cmd::kNextWindow && openDocuments < 2) continue;
        if (separatorPending) out.push_back(0);
        separatorPending = false;
        out.push_back(e.command);
    }
    return out;
}

}  // namespace orv
