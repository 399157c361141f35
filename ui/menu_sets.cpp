/*
 * Describes the two menu bars as tables of command and text numbers, and picks the language for
 * each. CMainFrame::BuildMenuBar calls MenuLanguage first, hands the result to MenuBarDef, and
 * loads the captions in that same language. The order of the popups and items here is the order on
 * screen.
 */
#include "menu_sets.h"

#include "app_settings.h"
#include "command_table.h"

namespace orv {

namespace {
constexpr int kFile = 9001, kView = 9002, kHelpMenu = 9003, kActions = 9004, kWindow = 9005;
constexpr int kOpen = 9011, kExitItem = 9012, kStatusBarItem = 9013, kUninstallItem = 9014, kAboutItem = 9015,
              kCloseItem = 9016, kResetItem = 9017, kRobotsGlobalItem = 9018, kRobotsFolderItem = 9019,
              kCascadeItem = 9020, kTileItem = 9021, kArrangeItem = 9022;
}  // namespace

std::vector<PopupDef> MenuBarDef(MenuBarKind kind, Language language) {
    using namespace cmd;
    const PopupDef view{kView, {{kStatusBar, kStatusBarItem}}};
    if (kind == MenuBarKind::NoEntry) {
        return {
            {kFile, {{kManager, kOpen}, {kExit, kExitItem}}},
            view,
            {kHelpMenu, {{kUninstall, kUninstallItem}, {kAbout, kAboutItem}}},
        };
    }
    PopupDef window{kWindow, {{kCascade, kCascadeItem}, {kTile, kTileItem}}};
    // Added last, so the other items keep their places in both languages.
    if (language == Language::English) window.items.push_back({kArrangeIcons, kArrangeItem});
    return {
        {kFile, {{kManager, kOpen}, {kClose, kCloseItem}, {kExit, kExitItem}}},
        {kActions,
         {{kResetDenies, kResetItem},
          {kRobotsGlobal, kRobotsGlobalItem},
          {kRobotsFolder, kRobotsFolderItem}}},
        view,
        window,
        {kHelpMenu, {{kAbout, kAboutItem}}},
    };
}

// Each bar looks at its own setting only. Any value other than that bar's French one gives
// English, including one that was never set properly.
Language MenuLanguage(MenuBarKind kind, int menum, int menuc) {
    if (kind == MenuBarKind::NoEntry)
        return menum == kMenuNoEntryFrench ? Language::French : Language::English;
    return menuc == kMenuEntryFrench ? Language::French : Language::English;
}

}  // namespace orv
