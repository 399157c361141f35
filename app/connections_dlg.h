#pragma once
// The connection manager: lists the entries below the application root, opens, creates,
// modifies and discards them. On OK, DocumentPath() is the snapshot of the chosen entry
// (<root>/<entry>/plok) and the doss_nom setting names it.
// User-interface thread only.

#include <QDialog>
#include <QString>

namespace orv {

class CConnectionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConnectionsDlg(QWidget* parent = nullptr);
    ~CConnectionsDlg() override;

    // Confirm by itself as soon as it has opened (the reopen command).
    void SetConfirmAtOnce(bool on) { m_confirmAtOnce = on; }
    QString DocumentPath() const { return m_documentPath; }
    QString EntryName() const { return m_entryName; }

private:
    bool m_confirmAtOnce = false;
    QString m_documentPath;
    QString m_entryName;
};

}  // namespace orv
