#pragma once
// The detail fields of the connection manager: one control per field of the selected entry,
// each editable, read-only or disabled as the mode wants, and the three pickers (convert file,
// local folder, temporary folder). The fields only hold buffers; the dialog decides what goes
// into the entry. User-interface thread only.

#include <QWidget>
#include <utility>
#include <vector>

#include "connection_rules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace orv {

class CConnectionFields : public QWidget {
    Q_OBJECT
public:
    explicit CConnectionFields(QWidget* parent = nullptr);

    // Every control with its number, labels included, for the dialog's lists.
    const std::vector<std::pair<int, QWidget*>>& Controls() const { return m_controls; }

    // The type list's items in the current language (the dialog's base texts the rest).
    void ApplyTexts();
    void Show(const EntryBuffers& buffers, const std::string& averageSpeed);
    // The buffers as the controls hold them now.
    EntryBuffers Buffers() const;
    void SetMode(EntryMode mode);
    // Focuses the field and returns it (null for None).
    QWidget* Focus(EntryField field);
    // The type list: what is shown, and the buffered choice.
    void ShowType(int type);
    int BufferedType() const { return m_type; }

    QComboBox* TypeList() const { return m_typeList; }
    QLineEdit* ServerUrl() const { return m_server; }
    QLineEdit* Login() const { return m_login; }
    QLineEdit* Password() const { return m_password; }
    QLineEdit* SubAccount() const { return m_subAccount; }
    QLineEdit* WebAddress() const { return m_web; }
    QLineEdit* AllowedSpace() const { return m_space; }
    QLineEdit* LocalFolder() const { return m_localFolder; }
    QLineEdit* ConvertFile() const { return m_convertFile; }
    QCheckBox* ConvertBox() const { return m_convert; }
    QPushButton* LocalFolderButton() const { return m_localPick; }
    QComboBox* TlsList() const { return m_tls; }
    QLineEdit* TrustedCertificate() const { return m_pin; }
    QPushButton* ForgetCertificateButton() const { return m_forgetPin; }
    QCheckBox* SafeReplaceBox() const { return m_safeReplace; }
    QCheckBox* ConflictCheckBox() const { return m_conflictCheck; }
    QCheckBox* DateChangeBox() const { return m_dateChange; }
    QCheckBox* ContentHashBox() const { return m_contentHash; }
    QSpinBox* ConnectionsBox() const { return m_connections; }

    // The pickers' results (the dialog's buttons, and the tests).
    void SetLocalFolder(const QString& folder);
    void SetTempFolder(const QString& folder);
    void SetConvertFile(const QString& file);

Q_SIGNALS:
    // The user chose another type in the list (index = type).
    void typeChosen(int type);

private:
    template <class W>
    W* Add(int id, W* widget);
    QWidget* Label(int id, QWidget* buddy, bool column = true);
    void PickLocalFolder();
    void PickTempFolder();
    void PickConvertFile();
    void ShowPin(const std::string& pin);

    EntryMode m_mode = EntryMode::Browse;
    int m_type = 0;
    std::vector<std::pair<int, QWidget*>> m_controls;
    QComboBox* m_typeList;
    QLineEdit* m_server;
    QLineEdit* m_login;
    QLineEdit* m_password;
    QLineEdit* m_subAccount;
    QLineEdit* m_web;
    QLineEdit* m_space;
    QLineEdit* m_timeout;
    QLineEdit* m_retries;
    QLineEdit* m_speed;
    QCheckBox* m_convert;
    QPushButton* m_convertPick;
    QLineEdit* m_convertFile;
    QPushButton* m_localPick;
    QLineEdit* m_localFolder;
    QPushButton* m_tempPick;
    QLineEdit* m_tempFolder;
    QCheckBox* m_robots;
    QCheckBox* m_noext;
    QCheckBox* m_dotFiles;
    QPlainTextEdit* m_ascii;
    QPlainTextEdit* m_only;
    QPlainTextEdit* m_ignore;
    QComboBox* m_tls;
    QLineEdit* m_pin;
    QPushButton* m_forgetPin;
    QCheckBox* m_safeReplace;
    QCheckBox* m_conflictCheck;
    QCheckBox* m_dateChange;
    QCheckBox* m_contentHash;
    QSpinBox* m_connections;
    // What Show() was given: the options a person does not choose here go back as they came.
    EntryOptions m_options;
};

}  // namespace orv
