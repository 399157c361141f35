#pragma once
// The base of the program's dialogs. A derived dialog builds its widgets, names the ones that
// matter by their control numbers (SetControl), fills the lists below and calls
// InitPaletteDialog(), which gives the dialog
//   - its title: the text numbered like the dialog;
//   - the captions of the labelled controls: the text numbered like each control;
//   - tooltips: (control, text number) pairs;
//   - background colours from the application's palette, by index, per kind of control;
//   - optionally the looping transfer animation in place of a placeholder control.
// The lists are filled before InitPaletteDialog() and not changed afterwards; ApplyTexts() and
// ApplyColours() apply them again after a language or palette change.
// User-interface thread only.

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QStyle>
#include <utility>
#include <vector>

namespace orv {

class CAnimateCtrl;

// Which kind of control asks the dialog for its colours.
enum class ColourKind {
    Dialog,      // the dialog's own background
    Button,      // check boxes, radio buttons, group boxes (push buttons keep the desktop's look)
    Static,      // labels, read-only or disabled edits, progress bars
    MessageBox,  // kept for the derived dialogs' tables; no Qt control asks for it
};

// An index that makes a static control keep the desktop's colours.
inline constexpr int kSystemColours = -2;
inline constexpr int kAnimationControl = 1031;

struct PaletteIndices {
    int dialog = 0;
    int button = 1;
    int staticText = 3;
    int messageBox = 3;
};

// The colour rule: the first override naming `control` wins, else the index of `kind`. An
// index outside the palette (kSystemColours) leaves the control in the desktop's colours.
int ColourIndexFor(int control, ColourKind kind, const PaletteIndices& indices,
                   const std::vector<std::pair<int, int>>& overrides);

// Palette colour `index` of the running application (its defaults without one).
QColor PaletteColour(int index);

// A theme icon, or the style's own picture where the desktop has no theme.
QIcon DialogIcon(const char* themeName, QStyle::StandardPixmap fallback);
// A theme icon, or one of the program's pictures (":/orvesta/...").
QIcon DialogIcon(const char* themeName, const QString& fallbackResource);

// True in an unattended run: no dialog may open or wait.
bool UnattendedRun();

// The caption of a label, a group box's title, or a button's text.
void SetCaption(QWidget* widget, const QString& text);

class CPaletteDialog : public QDialog {
    Q_OBJECT
public:
    CPaletteDialog(int resourceId, QWidget* parent);
    ~CPaletteDialog() override;

    int ResourceId() const { return m_resourceId; }
    // The widget registered as control `id`, or null.
    QWidget* Control(int id) const { return m_controls.value(id); }
    // The palette index `widget` was given (kSystemColours when none), for the tests.
    int AppliedColourIndex(const QWidget* widget) const;

    // Title, captions and tooltips again from the current language (a language switch).
    void ApplyTexts();
    void ApplyColours();

protected:
    void SetControl(int id, QWidget* widget);
    void AddColourOverride(int control, int paletteIndex) { m_overrides.emplace_back(control, paletteIndex); }
    void AddLabel(int control) { m_labels.emplace_back(control, control); }
    // A control whose caption is a text of another number (buttons of our own).
    void AddCaption(int control, int textId) { m_labels.emplace_back(control, textId); }
    void AddTooltip(int control, int textId) { m_tooltips.emplace_back(control, textId); }
    // The animation replaces the placeholder control `placeholder` in its layout.
    void EnableAnimation(int placeholder, int clip);
    void InitPaletteDialog();
    CAnimateCtrl* Animation() const { return m_animation; }
    // Stops and closes the animation (the close box and the end of the dialog).
    void StopAnimation();

    void closeEvent(QCloseEvent* event) override;
    // Texts a derived dialog holds outside the lists (list items, headers), after ApplyTexts.
    virtual void TextsApplied() {}
    // Colours a derived dialog gives outside the rule (a list's background), after ApplyColours.
    virtual void ColoursApplied() {}

    PaletteIndices m_indices;

private:
    int ControlId(const QWidget* widget) const;
    void ColourWidget(QWidget* widget, ColourKind kind);

    int m_resourceId;
    QMap<int, QPointer<QWidget>> m_controls;
    std::vector<std::pair<int, int>> m_overrides;
    std::vector<std::pair<int, int>> m_labels;  // (control, text number)
    std::vector<std::pair<int, int>> m_tooltips;
    bool m_animationOn = false;
    int m_animationPlaceholder = 0;
    int m_clip = 0;
    CAnimateCtrl* m_animation = nullptr;
    QMap<const QWidget*, int> m_applied;
};

}  // namespace orv
