#include "palette_dialog.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

#include "animate_ctrl.h"
#include "app_settings.h"
#include "dialog_text.h"
#include "vasko_app.h"

namespace orv {

int ColourIndexFor(int control, ColourKind kind, const PaletteIndices& indices,
                   const std::vector<std::pair<int, int>>& overrides) {
    for (const auto& [id, index] : overrides) {
        if (id == control) return index;
    }
    switch (kind) {
        case ColourKind::Dialog:
            return indices.dialog;
        case ColourKind::Button:
            return indices.button;
        case ColourKind::Static:
            return indices.staticText;
        case ColourKind::MessageBox:
            return indices.messageBox;
    }
    return indices.dialog;
}

QColor PaletteColour(int index) {
    if (index < 0 || index >= 12) return {};
    if (CVaskoApp* app = CVaskoApp::Instance()) return app->Colour(index);
    const std::uint32_t bgr = AppSettings{}.koul.at(static_cast<std::size_t>(index));
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QIcon DialogIcon(const char* themeName, QStyle::StandardPixmap fallback) {
    const QString name = QString::fromLatin1(themeName);
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) return icon;
    // The program's own picture of that name (the toolbar's set), else the style's.
    const QString own = QStringLiteral(":/icons/actions/%1.svg").arg(name);
    return QFile::exists(own) ? QIcon(own) : QApplication::style()->standardIcon(fallback);
}

QIcon DialogIcon(const char* themeName, const QString& fallbackResource) {
    EnsureDialogResources();
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (icon.isNull()) icon = QIcon(fallbackResource);
    return icon;
}

bool UnattendedRun() {
    CVaskoApp* app = CVaskoApp::Instance();
    return app && app->Unattended();
}

void SetCaption(QWidget* widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        box->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
}

namespace {

// Child widgets of composite controls (a combo box's edit, a view's viewport, an edit's scroll
// bars) belong to their control and keep its colours.
bool InsideComposite(const QWidget* widget, const QWidget* dialog) {
    if (qobject_cast<const QScrollBar*>(widget)) return true;
    for (const QWidget* p = widget->parentWidget(); p && p != dialog; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QPlainTextEdit*>(p) ||
            qobject_cast<const QTextEdit*>(p))
            return true;
    }
    return false;
}

bool IsReadOnlyEdit(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->isReadOnly() || !line->isEnabled();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->isReadOnly() || !plain->isEnabled();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return rich->isReadOnly() || !rich->isEnabled();
    return false;
}

// The kind a widget asks as, or false when it keeps the desktop's colours (editable edits,
// lists, push buttons).
bool KindOf(const QWidget* widget, ColourKind& kind) {
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget) ||
        qobject_cast<const QGroupBox*>(widget)) {
        kind = ColourKind::Button;
        return true;
    }
    if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QProgressBar*>(widget) ||
        qobject_cast<const CAnimateCtrl*>(widget) || IsReadOnlyEdit(widget)) {
        kind = ColourKind::Static;
        return true;
    }
    return false;
}

// Dark text on light colours and light text on dark ones, whatever the desktop's theme.
QColor TextOn(const QColor& background) {
    return background.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace

CPaletteDialog::CPaletteDialog(int resourceId, QWidget* parent) : QDialog(parent), m_resourceId(resourceId) {
    EnsureDialogResources();
    // An open dialog follows a language or palette change made elsewhere (the options dialog).
    if (CVaskoApp* app = CVaskoApp::Instance()) {
        connect(app, &CVaskoApp::LanguageSwitched, this, &CPaletteDialog::ApplyTexts);
        connect(app, &CVaskoApp::PaletteChanged, this, &CPaletteDialog::ApplyColours);
    }
}

CPaletteDialog::~CPaletteDialog() = default;

void CPaletteDialog::SetControl(int id, QWidget* widget) {
    m_controls.insert(id, widget);
}

int CPaletteDialog::ControlId(const QWidget* widget) const {
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        if (it.value() == widget) return it.key();
    }
    return -1;
}

void CPaletteDialog::EnableAnimation(int placeholder, int clip) {
    m_animationOn = true;
    m_animationPlaceholder = placeholder;
    m_clip = clip;
}

void CPaletteDialog::InitPaletteDialog() {
    if (m_animationOn && !m_animation) {
        m_animation = new CAnimateCtrl(this);
        QWidget* place = Control(m_animationPlaceholder);
        if (place && place->parentWidget() && place->parentWidget()->layout()) {
            // The item that held the placeholder comes back to us.
            delete place->parentWidget()->layout()->replaceWidget(place, m_animation);
            place->hide();
        }
        SetControl(kAnimationControl, m_animation);
        m_animation->Open(m_clip);
        m_animation->Play();
    }
    ApplyTexts();
    ApplyColours();
}

void CPaletteDialog::ApplyTexts() {
    setWindowTitle(DialogText(m_resourceId));
    for (const auto& [id, textId] : m_labels) {
        QWidget* widget = Control(id);
        SetCaption(widget, DialogText(textId));
    }
    for (const auto& [id, textId] : m_tooltips) {
        if (QWidget* widget = Control(id)) widget->setToolTip(DialogText(textId));
    }
    TextsApplied();
}

void CPaletteDialog::ColourWidget(QWidget* widget, ColourKind kind) {
    const int index = ColourIndexFor(ControlId(widget), kind, m_indices, m_overrides);
    const QColor colour = PaletteColour(index);
    if (!colour.isValid()) {
        m_applied.remove(widget);
        widget->setPalette(QPalette());
        widget->setAutoFillBackground(false);
        return;
    }
    m_applied.insert(widget, index);
    QPalette pal = widget->palette();
    const bool edit = IsReadOnlyEdit(widget) || qobject_cast<QProgressBar*>(widget);
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, TextOn(colour));
    // Check boxes fill with their own background role (Button), not Window.
    pal.setColor(widget->backgroundRole(), colour);
    pal.setColor(widget->foregroundRole(), TextOn(colour));
    if (edit) {
        pal.setColor(QPalette::Base, colour);
        pal.setColor(QPalette::Text, TextOn(colour));
    }
    widget->setPalette(pal);
    if (!edit) widget->setAutoFillBackground(true);
}

void CPaletteDialog::ApplyColours() {
    m_applied.clear();
    ColourWidget(this, ColourKind::Dialog);
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (InsideComposite(widget, this)) continue;
        ColourKind kind;
        if (KindOf(widget, kind)) {
            ColourWidget(widget, kind);
        } else if (widget->autoFillBackground() || IsReadOnlyEdit(widget) ||
                   qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget)) {
            // An edit that became editable goes back to the desktop's colours.
            widget->setPalette(QPalette());
            widget->setAutoFillBackground(false);
        }
    }
    ColoursApplied();
}

int CPaletteDialog::AppliedColourIndex(const QWidget* widget) const {
    return m_applied.value(widget, kSystemColours);
}

void CPaletteDialog::StopAnimation() {
    if (!m_animation) return;
    m_animation->Stop();
    m_animation->Close();
}

void CPaletteDialog::closeEvent(QCloseEvent* event) {
    StopAnimation();
    QDialog::closeEvent(event);
}

}  // namespace orv
