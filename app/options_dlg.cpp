/*
 * Shows the palette, the program paths, four switches and the language in one dialog. The
 * constructor fills the controls from the application's settings and lists each captioned widget
 * with its text number in m_captioned, from which ApplyTexts writes the captions at the start and
 * after a language switch. Colours and language act at once through the application; the switches
 * and paths wait in their controls until accept stores them, so Cancel drops only these.
 */
#include "options_dlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialog_text.h"
#include "install_dlg.h"
#include "palette_dialog.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kHelpContextBase = 0x20000;
constexpr int kPaletteSize = 12;
constexpr int kTextOk = 1, kTextQuit = 2, kTextHelp = 1055;
constexpr int kTextRoot = 1110, kTextExplorer = 1242, kTextBrowser = 1243;
constexpr int kTextEnglish = 3000, kTextFrench = 3001, kTextPrograms = 3003;
constexpr int kTextColours = 3250, kTextProgramsGroup = 3251, kTextSwitches = 3252, kTextLanguage = 3253;

QToolButton* DotsButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    return button;
}

}  // namespace

// Keeps the palette index, not a colour: paintEvent asks for the colour each time, so a repaint is
// enough after a change. The button has no text, so its accessible name is its place counted from
// 1: index 0 is "1".
CColourButton::CColourButton(int index, QWidget* parent) : QAbstractButton(parent), m_index(index) {
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("colour%1").arg(index));
    setAccessibleName(QStringLiteral("%1").arg(index + 1));
}

QSize CColourButton::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    return {fm.averageCharWidth() * 6, fm.height() + 10};
}

void CColourButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), PaletteColour(m_index));
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline extends one pixel beyond the given width and height, so the rectangle is
    // made one smaller to keep the right and bottom edges inside the button.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

COptionsDlg::COptionsDlg(QWidget* parent)
    : QDialog(parent),
      m_root(new QLineEdit(this)),
      m_explorer(new QLineEdit(this)),
      m_browser(new QLineEdit(this)),
      m_tips(new QCheckBox(this)),
      m_gadget(new QCheckBox(this)),
      m_management(new QCheckBox(this)),
      m_warn(new QCheckBox(this)),
      m_english(new QPushButton(this)),
      m_french(new QPushButton(this)) {
    setObjectName(QStringLiteral("options"));
    // Called at each click, so another picker may be put in its place after construction.
    m_pickProgram = [this](const QString& title, const QString& current) {
        return PickProgramFile(this, title, current, DialogText(kTextPrograms), QStringLiteral("*"));
    };
    const AppSettings& settings = App().m_settings;

    // The palette: two rows of six.
    auto* colours = new QGroupBox(this);
    auto* grid = new QGridLayout(colours);
    for (int i = 0; i < kPaletteSize; ++i) {
        auto* button = new CColourButton(i, colours);
        connect(button, &QAbstractButton::clicked, this, [this, i] { PickColour(i); });
        // Index 7 gives 7 / 6 = 1 and 7 % 6 = 1: second row, second column.
        grid->addWidget(button, i / 6, i % 6);
        m_colours.push_back(button);
    }
    // The group box gets no text here; its entry in this list is what captions it. Entries must be
    // in place before ApplyTexts runs at the end, or the widget starts blank.
    m_captioned.emplace_back(kTextColours, colours);

    // The root is shown only (it moves with the program); the programs through their "...".
    auto* programs = new QGroupBox(this);
    auto* form = new QGridLayout(programs);
    const struct {
        int label;
        QLineEdit* edit;
        QString value;
    } rows[] = {{kTextRoot, m_root, settings.racpseudoftp},
                {kTextExplorer, m_explorer, settings.explorLoc},
                {kTextBrowser, m_browser, settings.explorInt}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(programs);
        label->setBuddy(r.edit);
        m_captioned.emplace_back(r.label, label);
        r.edit->setReadOnly(true);
        r.edit->setText(r.value);
        r.edit->setMinimumWidth(r.edit->fontMetrics().averageCharWidth() * 40);
        form->addWidget(label, row, 0);
        form->addWidget(r.edit, row, 1);
        if (r.edit != m_root) {
            QToolButton* dots = DotsButton(programs);
            // Copies for the lambda: `r` is gone by the time of a click. The label's text also
            // serves as the picker's title.
            const int title = r.label;
            QLineEdit* edit = r.edit;
            connect(dots, &QToolButton::clicked, this, [this, edit, title] { PickProgram(edit, title); });
            form->addWidget(dots, row, 2);
        }
        ++row;
    }
    m_captioned.emplace_back(kTextProgramsGroup, programs);

    auto* switches = new QGroupBox(this);
    auto* switchLayout = new QVBoxLayout(switches);
    // The settings hold numbers, and a value other than 0 ticks the box; accept writes back 1 or
    // 0.
    for (auto [box, id, on] : {std::tuple{m_tips, kOptionsShowTips, settings.shTip != 0},
                               std::tuple{m_gadget, kOptionsShowGadget, settings.shGadg != 0},
                               std::tuple{m_management, kOptionsHideManagement, settings.hManage != 0},
                               std::tuple{m_warn, kOptionsWarnReverse, settings.selAllOpt != 0}}) {
        box->setChecked(on);
        box->setObjectName(QStringLiteral("switch%1").arg(id));
        m_captioned.emplace_back(id, box);
        switchLayout->addWidget(box);
    }
    // "hide the Management" changes only in the settings store.
    m_management->setEnabled(false);
    m_captioned.emplace_back(kTextSwitches, switches);

    auto* languages = new QGroupBox(this);
    auto* languageLayout = new QHBoxLayout(languages);
    for (QPushButton* b : {m_english, m_french}) {
        // Push buttons in a dialog are auto-default; with that on, a focused language button would
        // take Enter from OK.
        b->setAutoDefault(false);
        languageLayout->addWidget(b);
    }
    languageLayout->addStretch(1);
    m_captioned.emplace_back(kTextEnglish, m_english);
    m_captioned.emplace_back(kTextFrench, m_french);
    m_captioned.emplace_back(kTextLanguage, languages);
    // Takes effect at the click, and Cancel does not switch back.
    connect(m_english, &QPushButton::clicked, this, [this] { App().SwitchLanguage(Language::English); });
    connect(m_french, &QPushButton::clicked, this, [this] { App().SwitchLanguage(Language::French); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QString(), QDialogButtonBox::HelpRole);
    ok->setIcon(DialogIcon("dialog-ok", QStyle::SP_DialogOkButton));
    cancel->setIcon(DialogIcon("dialog-cancel", QStyle::SP_DialogCancelButton));
    help->setIcon(DialogIcon("help-contents", QStyle::SP_DialogHelpButton));
    ok->setDefault(true);
    m_captioned.emplace_back(kTextOk, ok);
    m_captioned.emplace_back(kTextQuit, cancel);
    m_captioned.emplace_back(kTextHelp, help);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [] { App().ShowHelp(kHelpContextBase + kOptionsDialog); });

    auto* top = new QHBoxLayout;
    top->addWidget(colours, 1);
    top->addWidget(switches);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(programs);
    layout->addWidget(languages);
    layout->addWidget(buttons);

    // A switch of language here or elsewhere re-texts the dialog.
    connect(&App(), &CVaskoApp::LanguageSwitched, this, &COptionsDlg::ApplyTexts);
    connect(&App(), &CVaskoApp::PaletteChanged, this, [this] { update(); });
    ApplyTexts();
    ok->setFocus();
}

void COptionsDlg::ApplyTexts() {
    setWindowTitle(DialogText(kOptionsDialog));
    for (const auto& [id, widget] : m_captioned) SetCaption(widget, DialogText(id));
}

// at() throws std::out_of_range for an index outside 0 to 11; a negative one becomes a huge number
// in the cast and is caught too.
CColourButton* COptionsDlg::ColourButton(int index) const {
    return m_colours.at(static_cast<std::size_t>(index));
}

// Null for a number that is none of the four switches, so callers must check.
QCheckBox* COptionsDlg::Switch(int control) const {
    switch (control) {
        case kOptionsShowTips:
            return m_tips;
        case kOptionsShowGadget:
            return m_gadget;
        case kOptionsHideManagement:
            return m_management;
        case kOptionsWarnReverse:
            return m_warn;
        default:
            return nullptr;
    }
}

QPushButton* COptionsDlg::LanguageButton(int control) const {
    return control == kOptionsFrench ? m_french : control == kOptionsEnglish ? m_english : nullptr;
}

// Changes one palette entry at once: the colour goes to the application, not into a field for
// accept, so Cancel of the options does not take it back. A cancelled chooser leaves the palette
// alone. The custom colours belong to the whole program in Qt, which is why they are filled again
// before each use.
void COptionsDlg::PickColour(int index) {
    // The palette is offered as the chooser's custom colours; the other four start empty.
    for (int k = 0; k < QColorDialog::customCount(); ++k)
        QColorDialog::setCustomColor(k, k < kPaletteSize ? PaletteColour(k) : QColor(Qt::white));
    QColorDialog chooser(PaletteColour(index), this);
    // Qt's own chooser: the custom colours show in it on every desktop.
    chooser.setOption(QColorDialog::DontUseNativeDialog);
    if (chooser.exec() != QDialog::Accepted || !chooser.selectedColor().isValid()) return;
    App().SetColour(index, chooser.selectedColor());
    update();
}

// Changes only the field; the settings follow in accept. An empty answer means no choice and keeps
// the old path.
void COptionsDlg::PickProgram(QLineEdit* edit, int titleText) {
    const QString chosen = m_pickProgram(DialogText(titleText), edit->text());
    if (!chosen.isEmpty()) edit->setText(chosen);
}

void COptionsDlg::accept() {
    CVaskoApp& app = App();
    AppSettings& settings = app.m_settings;
    // Compared before storing, so GadgetOptionChanged runs only on a real change; the new value is
    // stored first because the call passes none along.
    if (m_gadget->isChecked() != (settings.shGadg != 0)) {
        settings.shGadg = m_gadget->isChecked() ? 1 : 0;
        app.GadgetOptionChanged();
    }
    settings.selAllOpt = m_warn->isChecked() ? 1 : 0;
    if (m_management->isChecked() != (settings.hManage != 0)) {
        settings.hManage = m_management->isChecked() ? 1 : 0;
        app.SetCommandMode(app.CommandMode());
    }
    settings.shTip = m_tips->isChecked() ? 1 : 0;
    settings.racpseudoftp = m_root->text();
    settings.explorLoc = m_explorer->text();
    settings.explorInt = m_browser->text();
    QDialog::accept();
}

// The result is not needed: on OK accept has already stored everything. An unattended run returns
// at once, as nobody could close the dialog.
void RunOptionsDialog(QWidget* parent) {
    if (UnattendedRun()) return;
    COptionsDlg dialog(parent);
    (void)dialog.exec();
}

}  // namespace orv
