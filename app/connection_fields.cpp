/*
 * Builds the form that shows one connection entry and carries its values between EntryBuffers and
 * the controls. Show() fills the controls, Buffers() reads them back, and SetMode() decides which
 * of them can be changed. Three values live beside the controls because these can't hold them
 * fully: the type in m_type, the whole option set in m_options, and the certificate pin in a
 * property of its edit. What may be enabled depends on both the mode and the type, so SetMode()
 * has to run again after Show() brings in an entry of another type.
 */
#include "connection_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "dialog_text.h"
#include "folder_picker_dlg.h"
#include "parameters_file.h"

namespace orv {

namespace {

// Type n takes text 3110 + n, so the seven texts run from 3110 to 3116 and their order must follow
// the type numbers.
constexpr int kFirstTypeText = 3110;  // "<-> FTP" ... "<-> smtp/pop3", one per connection type
constexpr int kTypeCount = 7;
constexpr int kTypeLabel = 3109;
constexpr int kSpeedLabel = 3108;
constexpr int kTextPickFolder = 512;
constexpr int kTextTempFolder = 1325;
constexpr int kTextConvertFile = 1319;
// The list index is cast to TlsMode and back, so texts, list items and enum values must stay in
// one order.
constexpr int kFirstTlsText = 922;  // plain, when offered, required: in TlsMode's order
constexpr int kTlsModeCount = 3;
constexpr int kTextNoPin = 927;

// Q and S convert as UTF-8 in both directions; bytes that are not valid UTF-8 would not survive a
// trip through a control.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

}  // namespace

// Records the control under its number and hands the same pointer back, which lets the
// constructor's initializer list create and register in one step. That works only because
// m_controls is declared before the control pointers: members are initialized in declaration
// order, so the vector must exist before the first call.
template <class W>
W* CConnectionFields::Add(int id, W* widget) {
    m_controls.emplace_back(id, widget);
    return widget;
}

// Makes a registered label tied to its field, so that a mnemonic in the label's text moves the
// focus there. Pass false for `column` when the label sits inside a row or above a list and should
// keep its natural width.
QWidget* CConnectionFields::Label(int id, QWidget* buddy, bool column) {
    auto* label = Add(id, new QLabel(this));
    label->setBuddy(buddy);
    if (column) {
        // The form's labels wrap within one width, so that the fields keep their room.
        label->setWordWrap(true);
        label->setFixedWidth(label->fontMetrics().averageCharWidth() * 20);
    }
    return label;
}

// The initializer list creates and registers the controls; the body then sets limits and sizes,
// lays out the two halves and connects the buttons. Labels are registered as they are placed, so
// they come after the controls in m_controls.
CConnectionFields::CConnectionFields(QWidget* parent)
    : QWidget(parent),
      m_typeList(Add(811, new QComboBox(this))),
      m_server(Add(1051, new QLineEdit(this))),
      m_login(Add(1052, new QLineEdit(this))),
      m_password(Add(1053, new QLineEdit(this))),
      m_subAccount(Add(1010, new QLineEdit(this))),
      m_web(Add(1012, new QLineEdit(this))),
      m_space(Add(1054, new QLineEdit(this))),
      m_timeout(Add(1263, new QLineEdit(this))),
      m_retries(Add(1264, new QLineEdit(this))),
      m_speed(Add(1014, new QLineEdit(this))),
      m_convert(Add(1057, new QCheckBox(this))),
      m_convertPick(Add(1319, new QPushButton(this))),
      m_convertFile(Add(1320, new QLineEdit(this))),
      m_localPick(Add(1058, new QPushButton(this))),
      m_localFolder(Add(1013, new QLineEdit(this))),
      m_tempPick(Add(1325, new QPushButton(this))),
      m_tempFolder(Add(1326, new QLineEdit(this))),
      m_robots(Add(1059, new QCheckBox(this))),
      m_noext(Add(1026, new QCheckBox(this))),
      m_dotFiles(Add(1296, new QCheckBox(this))),
      m_ascii(Add(697, new QPlainTextEdit(this))),
      m_only(Add(1265, new QPlainTextEdit(this))),
      m_ignore(Add(1050, new QPlainTextEdit(this))),
      m_tls(Add(948, new QComboBox(this))),
      m_pin(Add(949, new QLineEdit(this))),
      m_forgetPin(Add(926, new QPushButton(this))),
      m_safeReplace(Add(929, new QCheckBox(this))),
      m_conflictCheck(Add(930, new QCheckBox(this))),
      m_dateChange(Add(931, new QCheckBox(this))),
      m_contentHash(Add(932, new QCheckBox(this))),
      m_connections(Add(933, new QSpinBox(this))) {
    // The items are added blank so that every index exists from the start; ApplyTexts() gives them
    // their words.
    for (int type = 0; type < kTypeCount; ++type) m_typeList->addItem(QString());
    for (int mode = 0; mode < kTlsModeCount; ++mode) m_tls->addItem(QString());
    // The pin can't be typed: it changes only through ShowPin(), from Show() or the forget button.
    m_pin->setReadOnly(true);
    m_connections->setRange(kMinConnections, kMaxConnections);
    m_password->setEchoMode(QLineEdit::Password);
    // The limit holds for setText() too, so a longer text given to Show() would be cut in the
    // control and come back cut from Buffers().
    for (QLineEdit* edit : {m_server, m_login, m_password, m_subAccount, m_web, m_space})
        edit->setMaxLength(static_cast<int>(kMaxParameterText) - 1);
    // The validators restrict typing only. A field can still be left empty, and setText() is not
    // checked, so whoever uses the buffers must cope with both.
    m_timeout->setValidator(new QIntValidator(0, 999999, m_timeout));
    m_retries->setValidator(new QIntValidator(0, 9999, m_retries));
    // Filled by Show() and, except for the speed, by the pickers; never by typing.
    for (QLineEdit* edit : {m_speed, m_convertFile, m_localFolder, m_tempFolder}) edit->setReadOnly(true);
    const QFontMetrics fm(font());
    for (QPlainTextEdit* edit : {m_ascii, m_only, m_ignore}) {
        // Room for three lines: with a line spacing of 16 and a frame of 1, 48 + 2 + 8 = 58
        // pixels.
        edit->setFixedHeight(fm.lineSpacing() * 3 + 2 * edit->frameWidth() + 8);
        // Tab leaves the list instead of putting a tab character among the names.
        edit->setTabChangesFocus(true);
    }
    for (QLineEdit* edit : {m_server, m_login, m_password, m_subAccount, m_web, m_space, m_speed})
        edit->setMinimumWidth(fm.averageCharWidth() * 24);
    for (QLineEdit* edit : {m_timeout, m_retries}) edit->setFixedWidth(fm.averageCharWidth() * 9);

    // Left: the server and how to log in.
    auto* left = new QFormLayout;
    left->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    left->addRow(Label(kTypeLabel, m_typeList), m_typeList);
    left->addRow(Label(1129, m_server), m_server);
    left->addRow(Label(519, m_login), m_login);
    left->addRow(Label(1104, m_password), m_password);
    left->addRow(Label(1132, m_subAccount), m_subAccount);
    left->addRow(Label(1289, m_web), m_web);
    left->addRow(Label(1105, m_space), m_space);
    // Two fields share one form row: the row's own label belongs to the timeout, and the label of
    // the retries stands between the fields.
    auto* limits = new QHBoxLayout;
    limits->addWidget(m_timeout);
    limits->addSpacing(fm.averageCharWidth() * 2);
    limits->addWidget(Label(1285, m_retries, false));
    limits->addWidget(m_retries);
    limits->addStretch(1);
    left->addRow(Label(1284, m_timeout), limits);
    left->addRow(Label(kSpeedLabel, m_speed), m_speed);

    // Right: the local side, the options and the name lists.
    auto* right = new QGridLayout;
    right->setColumnStretch(1, 1);
    right->addWidget(m_convert, 0, 0);
    auto* convertRow = new QHBoxLayout;
    convertRow->addWidget(m_convertPick);
    convertRow->addWidget(m_convertFile, 1);
    right->addLayout(convertRow, 0, 1);
    right->addWidget(m_localPick, 1, 0);
    right->addWidget(m_localFolder, 1, 1);
    right->addWidget(m_tempPick, 2, 0);
    right->addWidget(m_tempFolder, 2, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(m_robots);
    options->addWidget(m_noext);
    options->addWidget(m_dotFiles);
    options->addStretch(1);
    // From here down each row spans both columns, so its width doesn't push the picker buttons'
    // column wider.
    right->addLayout(options, 3, 0, 1, 2);
    auto* lists = new QGridLayout;
    lists->addWidget(Label(1136, m_ascii, false), 0, 0);
    lists->addWidget(Label(1127, m_only, false), 0, 1);
    lists->addWidget(Label(1134, m_ignore, false), 0, 2);
    lists->addWidget(m_ascii, 1, 0);
    lists->addWidget(m_only, 1, 1);
    lists->addWidget(m_ignore, 1, 2);
    right->addLayout(lists, 4, 0, 1, 2);

    // How the entry talks to its server and replaces files there.
    auto* security = new QHBoxLayout;
    security->addWidget(Label(921, m_tls, false));
    security->addWidget(m_tls);
    security->addSpacing(fm.averageCharWidth() * 2);
    security->addWidget(Label(925, m_pin, false));
    security->addWidget(m_pin, 1);
    security->addWidget(m_forgetPin);
    right->addLayout(security, 5, 0, 1, 2);
    auto* transfers = new QGridLayout;
    transfers->addWidget(m_safeReplace, 0, 0);
    transfers->addWidget(m_conflictCheck, 0, 1);
    transfers->addWidget(m_dateChange, 1, 0);
    transfers->addWidget(m_contentHash, 1, 1);
    auto* connections = new QHBoxLayout;
    connections->addWidget(Label(941, m_connections, false));
    connections->addWidget(m_connections);
    connections->addStretch(1);
    transfers->addLayout(connections, 0, 2);
    transfers->setColumnStretch(2, 1);
    right->addLayout(transfers, 6, 0, 1, 2);
    // Row 7 is empty and takes the spare height, which keeps the rows above it together at the
    // top.
    right->setRowStretch(7, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Spare width is shared 4 to 5 between the halves.
    layout->addLayout(left, 4);
    layout->addSpacing(fm.averageCharWidth() * 2);
    layout->addLayout(right, 5);

    // activated comes only from a person's choice, not from setCurrentIndex(), so ShowType() can't
    // set off typeChosen again. The choice does not touch m_type: until the receiver calls
    // ShowType(), Buffers() keeps giving the former type.
    connect(m_typeList, qOverload<int>(&QComboBox::activated), this, &CConnectionFields::typeChosen);
    connect(m_localPick, &QPushButton::clicked, this, &CConnectionFields::PickLocalFolder);
    connect(m_tempPick, &QPushButton::clicked, this, &CConnectionFields::PickTempFolder);
    connect(m_convertPick, &QPushButton::clicked, this, &CConnectionFields::PickConvertFile);
    // Forgetting takes effect on validation, like every other field.
    connect(m_forgetPin, &QPushButton::clicked, this, [this] { ShowPin(std::string()); });
}

// Can be called again after a change of language: replacing an item's text keeps the selection.
void CConnectionFields::ApplyTexts() {
    for (int type = 0; type < kTypeCount; ++type)
        m_typeList->setItemText(type, DialogText(kFirstTypeText + type));
    for (int mode = 0; mode < kTlsModeCount; ++mode) m_tls->setItemText(mode, DialogText(kFirstTlsText + mode));
    // Only the "no pin" wording is translated; a real pin stays as it is.
    if (m_pin->property("pin").toString().isEmpty()) m_pin->setText(DialogText(kTextNoPin));
}

// Keeps the real pin in the "pin" property, because the visible text may be the "no pin" wording.
// Buffers() and SetMode() read the property, so that wording never ends up in an entry as a pin.
// An empty string clears the pin.
void CConnectionFields::ShowPin(const std::string& pin) {
    m_pin->setProperty("pin", Q(pin));
    m_pin->setText(pin.empty() ? DialogText(kTextNoPin) : Q(pin));
    // A pin longer than the edit shows its beginning rather than its end.
    m_pin->setCursorPosition(0);
    m_forgetPin->setEnabled(m_mode == EntryMode::Modify && !pin.empty());
}

// Overwrites every field, edits not yet taken through Buffers() included. The average speed is
// passed separately since it is only displayed and has no place in the buffers.
void CConnectionFields::Show(const EntryBuffers& b, const std::string& averageSpeed) {
    ShowType(b.type);
    m_server->setText(Q(b.serverUrl));
    m_login->setText(Q(b.login));
    m_password->setText(Q(b.password));
    m_subAccount->setText(Q(b.subAccount));
    m_web->setText(Q(b.webAddress));
    m_space->setText(Q(b.allowedSpace));
    m_timeout->setText(Q(b.timeout));
    m_retries->setText(Q(b.retries));
    m_speed->setText(Q(averageSpeed));
    m_convert->setChecked(b.convert);
    m_convertFile->setText(Q(b.convertFile));
    m_localFolder->setText(Q(b.localFolder));
    m_tempFolder->setText(Q(b.tempFolder));
    m_robots->setChecked(b.manageRobots);
    m_noext->setChecked(b.addNoext);
    m_dotFiles->setChecked(b.ignoreDotFiles);
    m_ascii->setPlainText(Q(b.asciiExtensions));
    m_only->setPlainText(Q(b.onlyExtensions));
    m_ignore->setPlainText(Q(b.ignoreExtensions));
    // Kept whole, as the base that Buffers() starts from.
    m_options = b.options;
    m_tls->setCurrentIndex(static_cast<int>(b.options.tls));
    ShowPin(b.options.tlsPin);
    m_safeReplace->setChecked(b.options.safeReplace);
    m_conflictCheck->setChecked(b.options.conflictCheck);
    m_dateChange->setChecked(b.options.sendOnDateChange);
    m_contentHash->setChecked(b.options.contentHash);
    // The spin box forces the number into kMinConnections to kMaxConnections, so a value outside
    // comes back as the nearest limit.
    m_connections->setValue(b.options.connections);
}

// Collects without checking: numbers stay text, and an empty field gives an empty string. Spaces
// around the server, login, sub-account and web address are dropped, but the password is taken
// exactly as typed, as a space may be part of it.
EntryBuffers CConnectionFields::Buffers() const {
    EntryBuffers b;
    // From m_type and not from the list, which has no selection for a type it doesn't know.
    b.type = m_type;
    b.serverUrl = S(m_server->text().trimmed());
    b.login = S(m_login->text().trimmed());
    b.password = S(m_password->text());
    b.subAccount = S(m_subAccount->text().trimmed());
    b.webAddress = S(m_web->text().trimmed());
    b.allowedSpace = S(m_space->text());
    b.timeout = S(m_timeout->text());
    b.retries = S(m_retries->text());
    b.convert = m_convert->isChecked();
    b.convertFile = S(m_convertFile->text());
    b.localFolder = S(m_localFolder->text());
    b.tempFolder = S(m_tempFolder->text());
    b.manageRobots = m_robots->isChecked();
    b.addNoext = m_noext->isChecked();
    b.ignoreDotFiles = m_dotFiles->isChecked();
    b.asciiExtensions = S(m_ascii->toPlainText());
    b.onlyExtensions = S(m_only->toPlainText());
    b.ignoreExtensions = S(m_ignore->toPlainText());
    // The copy must come first; the lines below replace just the options that have a control.
    b.options = m_options;
    // With nothing selected the index is -1, which is no TlsMode, so the mode given to Show()
    // stands.
    if (m_tls->currentIndex() >= 0) b.options.tls = static_cast<TlsMode>(m_tls->currentIndex());
    b.options.tlsPin = S(m_pin->property("pin").toString());
    b.options.safeReplace = m_safeReplace->isChecked();
    b.options.conflictCheck = m_conflictCheck->isChecked();
    b.options.sendOnDateChange = m_dateChange->isChecked();
    b.options.contentHash = m_contentHash->isChecked();
    b.options.connections = m_connections->value();
    return b;
}

// Shows and buffers a type. One outside 0 to 6 clears the selection but is still remembered: type
// 9 shows an empty list, and Buffers() returns 9.
void CConnectionFields::ShowType(int type) {
    m_type = type;
    m_typeList->setCurrentIndex(type >= 0 && type < kTypeCount ? type : -1);
    // Repeated from SetMode() because the type can change while the mode stays. The test relies on
    // the FTP types being numbered without a gap from CT_FTP_BOTH to CT_FTP_READ.
    m_tls->setEnabled(m_mode == EntryMode::Modify && type >= CT_FTP_BOTH && type <= CT_FTP_READ);
}

// New opens only what identifies an entry: type, server and login. Modify opens the other fields
// and locks server and login; any other mode locks them all. Call it once the type is set, since
// m_type decides about two of the lists.
void CConnectionFields::SetMode(EntryMode mode) {
    m_mode = mode;
    const bool modify = mode == EntryMode::Modify;
    const bool fresh = mode == EntryMode::New;
    // An existing entry may change its type only if it is an FTP one now.
    m_typeList->setEnabled(fresh || (modify && m_type >= CT_FTP_BOTH && m_type <= CT_FTP_READ));
    // Text fields become read-only rather than disabled, so their content can still be selected
    // and copied.
    m_server->setReadOnly(!fresh);
    m_login->setReadOnly(!fresh);
    for (QLineEdit* edit : {m_password, m_subAccount, m_web, m_space, m_timeout, m_retries})
        edit->setReadOnly(!modify);
    for (QPlainTextEdit* edit : {m_ascii, m_only, m_ignore}) edit->setReadOnly(!modify);
    // The element type is spelled out because the pointers are of different classes and no common
    // type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_convert, m_convertPick, m_localPick, m_tempPick,
                                                      m_robots, m_noext, m_dotFiles, m_safeReplace,
                                                      m_conflictCheck, m_dateChange, m_contentHash,
                                                      m_connections})
        w->setEnabled(modify);
    // Encryption is a matter of FTP servers only.
    const bool ftp = m_type >= CT_FTP_BOTH && m_type <= CT_FTP_READ;
    m_tls->setEnabled(modify && ftp);
    // The same condition as in ShowPin(): that one covers a change of pin, this one a change of
    // mode.
    m_forgetPin->setEnabled(modify && !m_pin->property("pin").toString().isEmpty());
}

// Lets a caller that has found a field wrong put the person on it. The widget returned still
// belongs to the form.
QWidget* CConnectionFields::Focus(EntryField field) {
    QWidget* target = nullptr;
    switch (field) {
        case EntryField::None:
            return nullptr;
        case EntryField::Type:
            target = m_typeList;
            break;
        case EntryField::ServerUrl:
            target = m_server;
            break;
        case EntryField::Login:
            target = m_login;
            break;
        case EntryField::Password:
            target = m_password;
            break;
        case EntryField::SubAccount:
            target = m_subAccount;
            break;
        case EntryField::WebAddress:
            target = m_web;
            break;
        case EntryField::AllowedSpace:
            target = m_space;
            break;
        case EntryField::LocalFolder:
            // The folder's edit is read-only, so the focus goes to the button that can change it.
            target = m_localPick;
            break;
        case EntryField::Convert:
            target = m_convert;
            break;
        case EntryField::Timeout:
            target = m_timeout;
            break;
        case EntryField::Retries:
            target = m_retries;
            break;
        case EntryField::AsciiExtensions:
            target = m_ascii;
            break;
        case EntryField::OnlyExtensions:
            target = m_only;
            break;
        case EntryField::IgnoreExtensions:
            target = m_ignore;
            break;
    }
    // The target stays null for a value without a case above, and null is then returned.
    if (target) target->setFocus(Qt::OtherFocusReason);
    return target;
}

// This setter and the two below change only what is shown, without checking that the path exists;
// Buffers() picks the new value up.
void CConnectionFields::SetLocalFolder(const QString& folder) {
    m_localFolder->setText(folder);
}
void CConnectionFields::SetTempFolder(const QString& folder) {
    m_tempFolder->setText(folder);
}
void CConnectionFields::SetConvertFile(const QString& file) {
    m_convertFile->setText(file);
}

// The chosen folder keeps its letter case: here it tells folders apart.
void CConnectionFields::PickLocalFolder() {
    const QString folder = PickFolder(this, kTextPickFolder, m_localFolder->text());
    if (!folder.isEmpty() && folder != m_localFolder->text()) SetLocalFolder(folder);
}

// An empty result leaves the folder as it was, so a picker can't be used to clear it.
void CConnectionFields::PickTempFolder() {
    const QString folder = PickFolder(this, kTextTempFolder, m_tempFolder->text());
    if (!folder.isEmpty() && folder != m_tempFolder->text()) SetTempFolder(folder);
}

void CConnectionFields::PickConvertFile() {
    const QString current = m_convertFile->text();
    // Opens at the current file and lists only *.pmt names. A cancelled dialog returns an empty
    // string, and the former file is then kept.
    const QString file =
        QFileDialog::getOpenFileName(this, DialogText(kTextConvertFile), current,
                                     DialogText(kTextConvertFile) + QStringLiteral(" (*.pmt)"));
    if (!file.isEmpty()) SetConvertFile(file);
}

}  // namespace orv
