/*
 * Builds a modal dialog out of a SelectionSummary and turns what the user left in it into a
 * SelectionChoice; the document itself is not touched here. The constructor creates the widgets,
 * registers them by number with SetControl and ties captions and tooltips to those numbers, then
 * calls InitPaletteDialog. Later lookups go through the same numbers, so a control has to be
 * registered before Box or ActionButton can find it. OK and the action buttons store their action
 * in m_action before they accept, and AskSelectionProperties reads Choice once exec has returned.
 */
#include "selection_props_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_text.h"
#include "listing_cells.h"
#include "texts.h"
#include "vasko_app.h"

namespace orv {

namespace {

// Added to the dialog number to give the help context: 0x20000 + 283 makes 131355 for this dialog.
constexpr int kHelpContextBase = 0x20000;
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kHelp = 57670;
constexpr int kTextOk = 1;
constexpr int kTextQuit = 2;
constexpr int kTextHelp = 1055;
// Update mode items, in the order of UpdateMode.
constexpr int kTextModes[] = {798, 799, 800, 801};
// Captions of our own: the groups, the field labels, the action buttons.
constexpr int kWebGroup = 3200, kLocalGroup = 3201, kRobotsGroup = 3202, kIgnoreGroup = 3203,
              kImportGroup = 3204;
constexpr int kTextDeny = 3205, kTextPaths = 3206, kTextSize = 3207, kTextFiles = 3208, kTextFolders = 3209,
              kTextDate = 3210, kTextMode = 3211, kTextUpdateWeb = 3212, kTextReadListings = 3213,
              kTextUpToDate = 3214, kTextNeedsUpdate = 3215, kTextRename = 3216, kTextClearIncidents = 3217,
              kTextResolveLinks = 3218, kTextTodo = 3219, kTextUpdateHere = 3220;
// Label controls of our own (their captions are texts of the numbers above).
constexpr int kWebPathsLabel = 3230, kLocalPathsLabel = 3231, kModeLabel = 3232;

Qt::CheckState CheckOf(TriState state) {
    switch (state) {
        case TS_ON:
            return Qt::Checked;
        case TS_MIXED:
            return Qt::PartiallyChecked;
        case TS_OFF:
            break;
    }
    return Qt::Unchecked;
}

// Inverse of CheckOf: a box the user leaves alone comes back in the state it opened with, mixed
// going through PartiallyChecked to TS_MIXED again.
TriState TriOf(Qt::CheckState state) {
    switch (state) {
        case Qt::Checked:
            return TS_ON;
        case Qt::PartiallyChecked:
            return TS_MIXED;
        case Qt::Unchecked:
            break;
    }
    return TS_OFF;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Read-only instead of disabled, so the value can still be selected and copied. Right alignment
// suits numbers; the date row overrides it.
QLineEdit* ValueField(QWidget* parent, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

}  // namespace

CSelectionPropsDlg::CSelectionPropsDlg(const SelectionSummary& shown, QWidget* parent)
    : CPaletteDialog(kSelectionDialog, parent), m_shown(shown) {
    setObjectName(QStringLiteral("selectionProperties"));

    // The two sides: the server on the left, the local folder on the right.
    auto side = [this](int group, int pathsLabel, int pathsId, int sizeId, int filesId, int foldersId,
                       int dateId, const SelectionSide& s) {
        auto* box = new QGroupBox(this);
        SetControl(group, box);
        AddLabel(group);
        auto* paths = new QPlainTextEdit(this);
        paths->setReadOnly(true);
        paths->setLineWrapMode(QPlainTextEdit::NoWrap);
        QStringList lines;
        for (const std::string& p : s.paths) lines << Q(p);
        paths->setPlainText(lines.join(u'\n'));
        paths->setMinimumWidth(paths->fontMetrics().averageCharWidth() * 40);
        paths->setFixedHeight(paths->fontMetrics().lineSpacing() * 4 + 12);
        SetControl(pathsId, paths);
        auto* pathsCaption = new QLabel(this);
        pathsCaption->setBuddy(paths);
        SetControl(pathsLabel, pathsCaption);
        AddCaption(pathsLabel, kTextPaths);
        AddTooltip(pathsId, kSelLocalPaths);

        const QString date = s.hasDate ? Q(DateText(s.date, CurrentLanguage())) : QString();
        // One entry for each form row, in display order. Both sides pass through this table, so
        // the tooltip numbers are shared while the control numbers differ.
        const struct {
            int id, caption, tooltip;
            QString value;
        } values[] = {{sizeId, kTextSize, kSelWebSize, Q(FormatSize(s.size))},
                      {filesId, kTextFiles, kSelLocalFiles, Q(FormatNumber(s.files))},
                      {foldersId, kTextFolders, kSelLocalFolders, Q(FormatNumber(s.folders))},
                      {dateId, kTextDate, kSelWebDate, date}};
        auto* form = new QFormLayout;
        form->addRow(pathsCaption, paths);
        for (const auto& v : values) {
            QLineEdit* edit = ValueField(this, v.value);
            if (v.id == dateId) edit->setAlignment(Qt::AlignLeft);
            SetControl(v.id, edit);
            AddTooltip(v.id, v.tooltip);
            auto* caption = new QLabel(this);
            caption->setBuddy(edit);
            // The caption needs a control number of its own, derived from the field's: 1304 for
            // the web size gives 11304. A new field's number plus 10000 must not collide with
            // another control.
            SetControl(v.id + 10000, caption);
            AddCaption(v.id + 10000, v.caption);
            form->addRow(caption, edit);
        }
        box->setLayout(form);
        return box;
    };
    QGroupBox* web = side(kWebGroup, kWebPathsLabel, kSelWebPaths, kSelWebSize, kSelWebFiles, kSelWebFolders,
                          kSelWebDate, shown.web);
    QGroupBox* local = side(kLocalGroup, kLocalPathsLabel, kSelLocalPaths, kSelLocalSize, kSelLocalFiles,
                            kSelLocalFolders, kSelLocalDate, shown.local);
    auto* sides = new QHBoxLayout;
    sides->addWidget(web, 1);
    sides->addWidget(local, 1);

    // The flags: boxes the user sets, and boxes that only show what the rules decided.
    auto box = [this](int id, TriState state, bool userSet, int caption) {
        auto* check = new QCheckBox(this);
        // A box that opened on or off has only those two states for the user.
        check->setTristate(!userSet || state == TS_MIXED);
        // A box that opened mixed stays tristate, so the user can click round to mixed again and
        // leave the nodes' differing flags alone.
        check->setCheckState(CheckOf(state));
        if (!userSet) {
            // The box stays enabled and is painted as usual, but mouse clicks pass it by and it
            // cannot take the keyboard focus.
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            check->setFocusPolicy(Qt::NoFocus);
        }
        SetControl(id, check);
        AddCaption(id, caption);
        return check;
    };
    auto group = [this](int id, std::initializer_list<QWidget*> widgets) {
        auto* g = new QGroupBox(this);
        SetControl(id, g);
        AddLabel(id);
        auto* l = new QVBoxLayout(g);
        for (QWidget* w : widgets) l->addWidget(w);
        l->addStretch(1);
        return g;
    };
    QCheckBox* deny = box(kSelDeny, shown.deny, true, kTextDeny);
    // From here on the control number serves as the caption's text number too; the deny box has a
    // separate text.
    QCheckBox* ignore = box(kSelIgnore, shown.ignore, true, kSelIgnore);
    QCheckBox* ignoreParams =
        box(kSelIgnoreByParameters, shown.ignoreByParameters, false, kSelIgnoreByParameters);
    QCheckBox* ignoreInherited = box(kSelIgnoreInherited, shown.ignoreInherited, false, kSelIgnoreInherited);
    QCheckBox* import = box(kSelImport, shown.import, true, kSelImport);
    QCheckBox* importInherited = box(kSelImportInherited, shown.importInherited, false, kSelImportInherited);
    QCheckBox* erase = box(kSelEraseSources, shown.eraseSources, true, kSelEraseSources);
    AddTooltip(kSelImport, 1322);
    AddTooltip(kSelIgnore, 1323);
    // Disabled boxes keep their check state, so Choice still returns what they opened with. The
    // ignore box stays available for a restricted selection.
    if (shown.restricted) {
        for (QWidget* w : {static_cast<QWidget*>(import), static_cast<QWidget*>(importInherited),
                           static_cast<QWidget*>(deny), static_cast<QWidget*>(erase)})
            w->setEnabled(false);
    }
    auto* flags = new QHBoxLayout;
    flags->addWidget(group(kRobotsGroup, {deny}));
    flags->addWidget(group(kIgnoreGroup, {ignore, ignoreParams, ignoreInherited}));
    flags->addWidget(group(kImportGroup, {import, importInherited}));

    m_mode = new QComboBox(this);
    SetControl(kSelUpdateMode, m_mode);
    FillModes();
    auto* modeLabel = new QLabel(this);
    modeLabel->setBuddy(m_mode);
    SetControl(kModeLabel, modeLabel);
    AddCaption(kModeLabel, kTextMode);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(erase);
    modeRow->addSpacing(16);
    modeRow->addWidget(modeLabel);
    modeRow->addWidget(m_mode, 1);

    // The actions on just this selection: each closes the dialog after the flags are taken.
    auto* actions = new QGridLayout;
    // The two update buttons exclude each other through showHereUpdate and both carry SA_UPDATE,
    // so the choice does not tell which one was pressed.
    const struct {
        int control, caption, action;
        const char* icon;
        QStyle::StandardPixmap fallback;
        bool shown;
    } buttons[] = {
        {kSelUpdateWeb, kTextUpdateWeb, SA_UPDATE, "network-transmit", QStyle::SP_ArrowUp,
         !shown.showHereUpdate},
        {kSelUpdateHere, kTextUpdateHere, SA_UPDATE, "network-receive", QStyle::SP_ArrowDown,
         shown.showHereUpdate},
        {kSelReadListings, kTextReadListings, SA_READ_LISTINGS, "folder-download", QStyle::SP_DirOpenIcon,
         true},
        {kSelResolveLinks, kTextResolveLinks, SA_RESOLVE_LINKS, "insert-link", QStyle::SP_FileLinkIcon,
         shown.linkPresent},
        {kSelRename, kTextRename, SA_RENAME, "edit-rename", QStyle::SP_FileDialogDetailedView,
         shown.renamePossible},
        {kSelUpToDate, kTextUpToDate, SA_UP_TO_DATE, "emblem-default", QStyle::SP_DialogYesButton, true},
        {kSelNeedsUpdate, kTextNeedsUpdate, SA_NEEDS_UPDATE, "view-refresh", QStyle::SP_BrowserReload, true},
        {kSelClearIncidents, kTextClearIncidents, SA_CLEAR_INCIDENTS, "edit-clear",
         QStyle::SP_DialogResetButton, shown.incidentPresent},
        {kSelTodo, kTextTodo, SA_TODO, "view-list", QStyle::SP_FileDialogListView, true},
    };
    // Counts visible buttons alone, so hidden ones leave no gap: with four to a row, the fifth
    // visible button has placed = 4 and goes to row 1, column 0. Between five and eight are
    // visible, which fills two rows at most.
    int placed = 0;
    for (const auto& b : buttons) {
        // Hidden buttons are created and registered as well, since the tooltip calls below address
        // them by number whatever the summary says.
        AddAction(b.control, b.caption, b.action, DialogIcon(b.icon, b.fallback), b.shown);
        if (!b.shown) continue;
        actions->addWidget(ActionButton(b.control), placed / 4, placed % 4);
        ++placed;
    }
    for (int c = 0; c < 4; ++c) actions->setColumnStretch(c, 1);
    // The listing's own "in step" mark where the desktop has no such picture.
    ActionButton(kSelUpToDate)
        ->setIcon(DialogIcon("emblem-default", QStringLiteral(":/icons/state/insync.svg")));
    for (int id :
         {kSelUpdateWeb, kSelUpdateHere, kSelReadListings, kSelUpToDate, kSelNeedsUpdate, kSelClearIncidents})
        AddTooltip(id, id);
    AddTooltip(kSelRename, 783);
    AddTooltip(kSelResolveLinks, kSelResolveLinks);
    AddTooltip(kSelTodo, 1228);

    auto* closeButtons = new QDialogButtonBox(this);
    QPushButton* ok = closeButtons->addButton(QString(), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = closeButtons->addButton(QString(), QDialogButtonBox::RejectRole);
    QPushButton* help = closeButtons->addButton(QString(), QDialogButtonBox::HelpRole);
    ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    cancel->setIcon(DialogIcon("dialog-cancel", QStyle::SP_DialogCancelButton));
    help->setIcon(DialogIcon("help-contents", QStyle::SP_DialogHelpButton));
    // The action buttons give up autoDefault in AddAction, so Enter does not trigger one of them
    // in place of OK.
    ok->setDefault(true);
    SetControl(kOk, ok);
    SetControl(kCancel, cancel);
    SetControl(kHelp, help);
    AddCaption(kOk, kTextOk);
    AddCaption(kCancel, kTextQuit);
    AddCaption(kHelp, kTextHelp);
    AddTooltip(kCancel, kTextQuit);
    AddTooltip(kHelp, kTextHelp);
    // m_action must be set before accept, because Choice reads it after the dialog has closed.
    connect(closeButtons, &QDialogButtonBox::accepted, this, [this] {
        m_action = SA_APPLY;
        accept();
    });
    connect(closeButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(closeButtons, &QDialogButtonBox::helpRequested, this,
            [] { App().ShowHelp(kHelpContextBase + kSelectionDialog); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addLayout(flags);
    layout->addLayout(modeRow);
    layout->addLayout(actions);
    layout->addWidget(closeButtons);
    InitPaletteDialog();
    ok->setFocus();
}

// Creates one button whose click stores its action and accepts, so Choice delivers the flags
// together with the action. The lambda copies the action number, as the parameter is gone by the
// time of the click.
void CSelectionPropsDlg::AddAction(int control, int caption, int action, const QIcon& icon, bool shown) {
    auto* button = new QPushButton(this);
    button->setIcon(icon);
    button->setAutoDefault(false);
    // An explicit hide survives the opening of the dialog; otherwise the button would appear
    // together with its parent.
    button->setVisible(shown);
    SetControl(control, button);
    AddCaption(control, caption);
    connect(button, &QPushButton::clicked, this, [this, action] {
        m_action = action;
        accept();
    });
}

// Rebuilds the mode list, both at construction and from TextsApplied, without losing what the user
// had chosen.
void CSelectionPropsDlg::FillModes() {
    // Read before clear, which drops the current index. An index of -1 in a filled list is kept as
    // it is.
    const int chosen = m_mode->count() > 0 ? m_mode->currentIndex() : m_shown.updateMode;
    m_mode->clear();
    // "multiples actions" only over several nodes: it leaves each node's mode as it is.
    const int items = m_shown.Count() > 1 ? 4 : 3;
    for (int i = 0; i < items; ++i) m_mode->addItem(DialogText(kTextModes[i]));
    // Adding to an empty combo box selects the first item by itself, so having nothing chosen must
    // be set explicitly. With one node there are three items, and a mode of 3 becomes -1.
    m_mode->setCurrentIndex(chosen >= 0 && chosen < items ? chosen : -1);
}

void CSelectionPropsDlg::TextsApplied() {
    FillModes();
}

// Gives null when the control is not a check box. Choice uses the result directly, so its four
// boxes must stay registered as QCheckBox.
QCheckBox* CSelectionPropsDlg::Box(int control) const {
    return qobject_cast<QCheckBox*>(Control(control));
}

QPushButton* CSelectionPropsDlg::ActionButton(int control) const {
    return qobject_cast<QPushButton*>(Control(control));
}

SelectionChoice CSelectionPropsDlg::Choice() const {
    SelectionChoice c;
    c.deny = TriOf(Box(kSelDeny)->checkState());
    c.ignore = TriOf(Box(kSelIgnore)->checkState());
    c.import = TriOf(Box(kSelImport)->checkState());
    c.eraseSources = TriOf(Box(kSelEraseSources)->checkState());
    const int mode = m_mode->currentIndex();
    // The items follow the order of UpdateMode, so an index below UM_MULTIPLE is the mode itself.
    // No choice (-1) and the item for several nodes both become kModeUnchanged.
    c.updateMode = mode >= 0 && mode < static_cast<int>(UM_MULTIPLE) ? mode : kModeUnchanged;
    c.action = m_action;
    return c;
}

// Returns false with choice untouched for an unattended run or a cancelled dialog; the view then
// stops without applying anything.
bool AskSelectionProperties(const SelectionSummary& shown, SelectionChoice& choice, QWidget* parent) {
    if (UnattendedRun()) return false;
    CSelectionPropsDlg dialog(shown, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice = dialog.Choice();
    return true;
}

}  // namespace orv
