#pragma once
// The connection manager: lists the entries below the application root, opens, creates (in two
// steps: server and login, then the rest), modifies and discards them (into "0 Vovir-Uve").
// On OK, DocumentPath() is the snapshot of the chosen entry (<root>/<entry>/plok) and the
// doss_nom setting names it. When the program was started with an entry name and that name is
// the selected entry's exactly, the manager confirms itself; in an unattended run a manager
// that would wait for a person ends the run instead.
// User-interface thread only.

#include <QString>
#include <vector>

#include "connection_entry.h"
#include "connection_rules.h"
#include "palette_dialog.h"

class QListView;
class QModelIndex;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace orv {

class CConnectionFields;
class ConnectionListModel;

class CConnectionsDlg : public CPaletteDialog {
    Q_OBJECT
public:
    explicit CConnectionsDlg(QWidget* parent = nullptr);
    ~CConnectionsDlg() override;

    // Confirm by itself as soon as it has opened (the reopen command). Call before exec().
    void SetConfirmAtOnce(bool on) { m_confirmAtOnce = on; }
    QString DocumentPath() const { return m_documentPath; }
    QString EntryName() const { return m_entryName; }

    // --- the state, for the tests and the screenshots ---
    EntryMode Mode() const { return m_mode; }
    int Count() const { return m_count; }
    int Selected() const { return m_selected; }
    const ConnectionEntry* Current() const;
    int Look() const { return m_look; }
    CConnectionFields* Fields() const { return m_fields; }
    QTreeView* ReportView() const { return m_report; }
    QToolButton* Button(int id) const;

    // --- the buttons ---
    void OnOk();
    void OnNewEntry();
    void OnModify();
    void OnValidate();
    void OnCancel();
    void OnDiscard();
    void OnAspect();
    // Builds the entries page from the listed entries and opens it in the browser.
    void OnEntriesPage();
    void SelectRow(int row);

    void reject() override;
    int exec() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void TextsApplied() override;
    void ColoursApplied() override;

private:
    void BuildButtons();
    void LoadList();
    void ShowCurrent();
    void MakeCurrent(int row);
    void SetMode(EntryMode mode);
    void UpdateButtons();
    void FillList();
    void StoreWidths();
    void OnTypeChosen(int type);
    void OnCurrentChanged(const QModelIndex& index);
    void ValidateNew();
    void ValidateModify();
    // Focuses the field a check stopped on; `say`: with a hint at it (no message said why).
    void StopAt(EntryField field, bool say);
    std::string Root() const;

    std::vector<ConnectionEntry> m_entries;  // the listed ones, then the provisional one in new mode
    int m_count = 0;
    int m_selected = -1;
    EntryMode m_mode = EntryMode::Browse;
    int m_look = 0;  // 0 report, 1 small icons, 2 large icons
    bool m_confirmAtOnce = false;
    bool m_rootMissing = false;
    QString m_documentPath;
    QString m_entryName;

    ConnectionListModel* m_model;
    QStackedWidget* m_views;
    QTreeView* m_report;
    QListView* m_icons;
    CConnectionFields* m_fields;
    std::vector<std::pair<int, QToolButton*>> m_buttons;
};

}  // namespace orv
