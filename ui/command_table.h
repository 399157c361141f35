#pragma once
// The toolbar's button table and the rule that picks the buttons of a command mode.

#include <vector>

namespace orv {

// Commands of the main window, its views and the application.
namespace cmd {
inline constexpr int kExit = 57665;
inline constexpr int kDailyUpdate = 1238;
inline constexpr int kManager = 57601;
inline constexpr int kClose = 57602;
inline constexpr int kNextWindow = 61188;
inline constexpr int kRefresh = 732;
inline constexpr int kReopen = 733;
inline constexpr int kAspect = 1067;
inline constexpr int kToolbarSize = 1224;
inline constexpr int kPreferences = 1223;
inline constexpr int kExplorer = 578;
inline constexpr int kBrowser = 579;
inline constexpr int kParentFolder = 32838;
inline constexpr int kDangerOn = 545;
inline constexpr int kDangerOff = 546;
inline constexpr int kImportListing = 1232;
inline constexpr int kTodo = 1221;
inline constexpr int kUpdateAll = 1011;
inline constexpr int kImportInfos = 776;
inline constexpr int kDownloadSite = 1015;
inline constexpr int kEraseWeb = 1014;
inline constexpr int kBackToListing = 544;
inline constexpr int kSelectAll = 585;
inline constexpr int kDeselectAll = 586;
inline constexpr int kTips = 560;
inline constexpr int kHelp = 57670;
inline constexpr int kAbout = 57664;
inline constexpr int kSplash = 32835;
inline constexpr int kStatusBar = 59393;
inline constexpr int kCascade = 57650;
inline constexpr int kTile = 57651;
inline constexpr int kArrangeIcons = 57649;
inline constexpr int kUninstall = 32858;
inline constexpr int kResetDenies = 32848;
inline constexpr int kRobotsGlobal = 32847;
inline constexpr int kRobotsFolder = 32850;
}  // namespace cmd

struct ToolbarEntry {
    int command;        // 0 = separator
    unsigned mask = 0;  // modes in which the button shows (every bit of the mode must be in it)
};

// Every button and separator, in toolbar order; a button's picture index is its rank among
// the buttons.
const std::vector<ToolbarEntry>& ToolbarTable();

// The commands placed for `mode` (0 = a separator): a button shows when its mask holds every
// bit of the mode; "hide the Management" drops 1015, 1014, 545 and 585; next window needs two
// documents; a separator is placed only between two placed buttons.
std::vector<int> ToolbarLayout(int mode, int openDocuments, bool hideManagement);

}  // namespace orv
