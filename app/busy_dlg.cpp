/*
 * Shows a modeless progress window and feeds it through free functions that long loops call.
 * BusyOpen remembers the new dialog, and the others act on that one unless given a target.
 * BusyText fills a shared buffer and posts an event, while BusyRange and BusyClose send theirs and
 * take effect before returning; CBusyDlg::event turns these into changes of labels, bars and
 * lifetime. Posted updates appear when events are next processed, which PumpAndIdle does during a
 * loop.
 */
#include "busy_dlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "main_frame.h"
#include "vasko_app.h"

namespace orv {

namespace {

constexpr int kBusyDialog = 206;
constexpr int kLine0 = 1030;
constexpr int kLine1 = 1032;
constexpr int kBar0 = 1027;
constexpr int kBar1 = 1028;
// The first bar only shows that work goes on: ten steps, then round again.
constexpr int kBar0Step = 10;
constexpr int kPumpIntervalMs = 15;

const QEvent::Type kEventText = static_cast<QEvent::Type>(QEvent::User + 0xBD2);
const QEvent::Type kEventRange = static_cast<QEvent::Type>(QEvent::User + 0xBD1);
const QEvent::Type kEventClose = static_cast<QEvent::Type>(QEvent::User + 0xBD6);

class LineEvent final : public QEvent {
public:
    LineEvent(QEvent::Type type, int value) : QEvent(type), m_value(value) {}
    int m_value;  // the line of a text event, the maximum of a range event
};

// A QPointer becomes null by itself when the dialog is destroyed, for instance with its parent
// frame, so later calls find no dialog instead of a dangling one.
QPointer<CBusyDlg>& Remembered() {
    static QPointer<CBusyDlg> dialog;
    return dialog;
}

// The application's text buffer: always the newest text.
QString& TextBuffer() {
    static QString text;
    return text;
}

CBusyDlg* Target(CBusyDlg* target) {
    return target ? target : Remembered().data();
}

}  // namespace

CBusyDlg::CBusyDlg(QWidget* parent)
    : CPaletteDialog(kBusyDialog, parent),
      m_line0(new QLabel(this)),
      m_line1(new QLabel(this)),
      m_bar0(new QProgressBar(this)),
      m_bar1(new QProgressBar(this)) {
    const int width = fontMetrics().averageCharWidth() * 56;
    for (QLabel* line : {m_line0, m_line1}) {
        line->setMinimumWidth(width);
        // The ignored width keeps a long text from widening the window; SetLine shortens it to fit
        // instead.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Names may contain characters such as < or &, which must not be read as markup.
        line->setTextFormat(Qt::PlainText);
    }
    m_bar0->setRange(0, 100);
    m_bar1->setRange(0, 100);
    for (QProgressBar* bar : {m_bar0, m_bar1}) {
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    SetControl(kLine0, m_line0);
    SetControl(kLine1, m_line1);
    SetControl(kBar0, m_bar0);
    SetControl(kBar1, m_bar1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_line0);
    layout->addWidget(m_bar0);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(m_line1);
    layout->addWidget(m_bar1);
    InitPaletteDialog();
}

QString CBusyDlg::LineText(int line) const {
    return line == 0 ? m_full0 : m_full1;
}

// The full text is kept apart because the label holds only the shortened one; LineText returns the
// full one.
void CBusyDlg::SetLine(QLabel* label, const QString& text) {
    (label == m_line0 ? m_full0 : m_full1) = text;
    // Long paths keep their two ends.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(text);
}

void CBusyDlg::Step(QProgressBar* bar) {
    // Without the property the bar moves by 10: from 0 up to 100, then 110 passes the maximum and
    // it returns to 0. The range event sets the property to 1 for the second bar.
    const int step = bar->property("step").isValid() ? bar->property("step").toInt() : kBar0Step;
    const int next = bar->value() + step;
    bar->setValue(next > bar->maximum() ? bar->minimum() : next);
}

bool CBusyDlg::event(QEvent* event) {
    if (event->type() == kEventText) {
        // The event in hand has already left the queue, so this drops only those still waiting;
        // they would show the same buffer again.
        QCoreApplication::removePostedEvents(this, kEventText);
        const int line = static_cast<LineEvent*>(event)->m_value;
        ++m_updatesShown;
        if (line == 0) {
            SetLine(m_line0, TextBuffer());
            Step(m_bar0);
        } else {
            SetLine(m_line1, TextBuffer());
            Step(m_bar1);
        }
        return true;
    }
    if (event->type() == kEventRange) {
        QCoreApplication::removePostedEvents(this, kEventRange);
        QCoreApplication::removePostedEvents(this, kEventText);
        m_bar1->setRange(0, static_cast<LineEvent*>(event)->m_value);
        m_bar1->setProperty("step", 1);
        m_bar1->setValue(0);
        SetLine(m_line1, QString());
        return true;
    }
    if (event->type() == kEventClose) {
        hide();
        // Deletion is deferred because the object is still running its own event handler.
        deleteLater();
        return true;
    }
    return CPaletteDialog::event(event);
}

void BusyOpen() {
    if (UnattendedRun()) return;  // nobody to look at it
    CVaskoApp* app = CVaskoApp::Instance();
    QWidget* frame = app ? app->MainFrame() : nullptr;
    auto* dialog = new CBusyDlg(frame);
    dialog->setModal(false);
    dialog->show();
    Remembered() = dialog;
}

void BusyText(const QString& text, CBusyDlg* target) {
    CBusyDlg* dialog = Target(target);
    if (!dialog) return;  // nothing to show: the caller's loop is not interrupted either
    // Pumping before the buffer is overwritten lets an update posted earlier appear with its own
    // text. The event posted below waits for a later round of events.
    PumpAndIdle();
    TextBuffer() = text;
    QCoreApplication::postEvent(dialog, new LineEvent(kEventText, 0));
}

void BusyRange(int maximum, CBusyDlg* target) {
    if (CBusyDlg* dialog = Target(target)) {
        PumpAndIdle();
        // This event may live on the stack because sendEvent delivers it at once; postEvent takes
        // ownership and needs a heap object.
        LineEvent event(kEventRange, maximum);
        QCoreApplication::sendEvent(dialog, &event);
    }
}

void BusyClose(CBusyDlg* target) {
    CBusyDlg* dialog = Target(target);
    if (!dialog) return;
    PumpAndIdle();
    QEvent event(kEventClose);
    QCoreApplication::sendEvent(dialog, &event);
    // The hidden dialog exists until its deferred deletion, so it is forgotten now to keep later
    // calls from reaching it.
    if (dialog == Remembered().data()) Remembered().clear();
}

CBusyDlg* BusyDialog() {
    return Remembered().data();
}

void PumpAndIdle() {
    static QElapsedTimer since;
    // Calls at 0, 5 and 14 ms process events once; one at 15 ms does so again. The clock restarts
    // before the events run, so a handler that calls back in at once returns here.
    if (since.isValid() && since.elapsed() < kPumpIntervalMs) return;
    since.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace orv
