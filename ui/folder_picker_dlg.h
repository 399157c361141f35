#pragma once
// The folder picker: the folders of this computer as a tree whose roots are "/" and the mounted
// volumes a file manager shows, each pictured by its kind. A folder is read only when its item
// is opened, so a slow or removable volume is not touched until the user asks. The tree opens
// itself along the starting folder; the user chooses a folder, or makes a new one in it.
// Hidden folders (names beginning with '.', or named in the folder's ".hidden" file) are left
// out unless "show hidden folders" (Ctrl+H) is on, as in a file manager.
// User-interface thread only.

#include <QString>
#include <vector>

#include "palette_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

inline constexpr int kFolderPickerDialog = 203;
inline constexpr int kPickerTree = 1019;
inline constexpr int kPickerCurrent = 1020;
inline constexpr int kPickerNewFolder = 1056;
inline constexpr int kPickerShowHidden = 3241;

enum class VolumeKind { Fixed, Removable, Optical, Network, Ram };

struct PickerVolume {
    QString root;   // the mount point
    QString label;  // the volume's name, empty when it has none of its own
    VolumeKind kind = VolumeKind::Fixed;
};

// The kind of a mounted file system from its type ("ext4", "nfs4", "tmpfs", ...), its device
// ("/dev/sdb1") and whether the device says it is removable.
VolumeKind ClassifyVolume(const QByteArray& fileSystemType, const QByteArray& device, bool removableDevice);
// "/" first, then the mounted volumes a file manager lists (below /media, /run/media or the home
// folder, and network shares), by mount point.
std::vector<PickerVolume> SystemVolumes();
// A name the file managers hide in `folder`: it begins with '.', or `hiddenList` (the lines of
// the folder's ".hidden" file) names it.
bool IsHiddenFolderName(const QString& name, const QStringList& hiddenList);

class CFolderPickerDlg : public CPaletteDialog {
    Q_OBJECT
public:
    // `titleText` is the number of the title (the caller's purpose); `path` the folder to show.
    CFolderPickerDlg(int titleText, const QString& path, QWidget* parent = nullptr,
                     std::vector<PickerVolume> volumes = SystemVolumes());

    // The chosen folder (the starting one until the user chose).
    QString Path() const { return m_path; }
    QTreeWidget* Tree() const { return m_tree; }
    QString CurrentText() const;
    void SetShowHidden(bool on);
    // The item of `path` among those read so far, or null.
    QTreeWidgetItem* ItemOf(const QString& path) const;

    // Asks for a name, makes the folder in the selected one, and selects it.
    void NewFolder();
    void accept() override;

protected:
    void TextsApplied() override;

private:
    void FillTree();
    void AddVolume(const PickerVolume& volume);
    bool Expand(QTreeWidgetItem* item);
    void Collapse(QTreeWidgetItem* item);
    bool HasSubFolders(const QString& folder) const;
    QStringList SubFolders(const QString& folder) const;
    void AddPlaceholder(QTreeWidgetItem* item) const;
    void SelectionChanged();

    int m_titleText;
    QString m_path;
    std::vector<PickerVolume> m_volumes;
    bool m_showHidden = false;
    bool m_filling = false;
    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_current = nullptr;
    QCheckBox* m_hidden = nullptr;
};

// Shows the picker on `start`; the chosen folder, or empty when cancelled (or unattended).
QString PickFolder(QWidget* parent, int titleText, const QString& start);

}  // namespace orv
