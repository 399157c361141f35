#pragma once
// The selection properties dialog of the comparison window: what the selected nodes are on the
// server and here (paths, sizes, counts, dates), their flags as three-state boxes (a mixed box
// left mixed changes nothing), the update mode, and the actions on just this selection. The
// dialog only shows a SelectionSummary and gives back a SelectionChoice; the view applies it.
// User-interface thread only.

#include "palette_dialog.h"
#include "selection_props.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace orv {

// Control numbers of the dialog.
inline constexpr int kSelectionDialog = 283;
inline constexpr int kSelDeny = 1026;
inline constexpr int kSelIgnore = 1321;
inline constexpr int kSelIgnoreByParameters = 803;
inline constexpr int kSelIgnoreInherited = 802;
inline constexpr int kSelImport = 1320;
inline constexpr int kSelImportInherited = 804;
inline constexpr int kSelEraseSources = 795;
inline constexpr int kSelUpdateMode = 789;
inline constexpr int kSelWebPaths = 788;
inline constexpr int kSelLocalPaths = 1312;
inline constexpr int kSelWebSize = 1304;
inline constexpr int kSelLocalSize = 1305;
inline constexpr int kSelWebFiles = 790;
inline constexpr int kSelLocalFiles = 791;
inline constexpr int kSelWebFolders = 793;
inline constexpr int kSelLocalFolders = 792;
inline constexpr int kSelWebDate = 1306;
inline constexpr int kSelLocalDate = 1307;
// The action buttons.
inline constexpr int kSelUpdateWeb = 1314;
inline constexpr int kSelUpdateHere = 1313;
inline constexpr int kSelReadListings = 1318;
inline constexpr int kSelUpToDate = 1315;
inline constexpr int kSelNeedsUpdate = 1316;
inline constexpr int kSelRename = 782;
inline constexpr int kSelClearIncidents = 807;
inline constexpr int kSelResolveLinks = 1331;
inline constexpr int kSelTodo = 1221;

class CSelectionPropsDlg : public CPaletteDialog {
    Q_OBJECT
public:
    CSelectionPropsDlg(const SelectionSummary& shown, QWidget* parent = nullptr);

    // The boxes, the mode and the action as the dialog was closed (SA_APPLY for OK).
    SelectionChoice Choice() const;

    QCheckBox* Box(int control) const;
    QComboBox* ModeList() const { return m_mode; }
    QPushButton* ActionButton(int control) const;

protected:
    void TextsApplied() override;

private:
    void AddAction(int control, int caption, int action, const QIcon& icon, bool shown);
    void FillModes();

    SelectionSummary m_shown;
    QComboBox* m_mode = nullptr;
    int m_action = SA_APPLY;
};

// Shows the dialog for `shown`; true with `choice` filled when it was closed by OK or an action
// button. An unattended run never shows it.
bool AskSelectionProperties(const SelectionSummary& shown, SelectionChoice& choice, QWidget* parent);

}  // namespace orv
