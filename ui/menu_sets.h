#pragma once
// The two menu bars of the main window (no entry open: three popups; an entry open: five), in
// English and French.

#include <vector>

#include "texts.h"

namespace orv {

struct MenuItemDef {
    int command;
    int textId;
};

struct PopupDef {
    int captionId;
    std::vector<MenuItemDef> items;
};

enum class MenuBarKind { NoEntry, Entry };

// The popups of a bar in a language (the French entry bar has no "Arrange Icons").
std::vector<PopupDef> MenuBarDef(MenuBarKind kind, Language language);

// The language of a bar from the settings "menum" (101 English, 100 French) and "menuc" (99, 102).
Language MenuLanguage(MenuBarKind kind, int menum, int menuc);

}  // namespace orv
