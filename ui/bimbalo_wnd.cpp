/*
 * Moves a small panel with two eyes around its frame, and runs the mirror effect as a separate
 * overlay. Pointer positions enter through MousePosition, which turns the eyes and queues a Jump
 * when the pointer is within m_radius + m_margin of either eye. Pointer moves and clicks advance
 * m_tick, which serves in place of a clock and a random source: it picks the next spot, the
 * margin, the remark and the moment the text goes back. MirrorScreenRect works on the widget it is
 * given and leaves the rest to an overlay that deletes itself.
 */
#include "bimbalo_wnd.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "app_icons.h"
#include "listing_cells.h"
#include "main_frame.h"
#include "texts.h"

namespace orv {

namespace {
constexpr int kTextClickHere = 215;
constexpr int kTextTraining = 2000;
constexpr int kTextLuck = 2100;
constexpr int kEdge = 4;
// Counted in ticks, not in time: a remark stays for as long as the pointer rests.
constexpr int kTextReturnTicks = 100;

QString Numbered(int id) {
    return QString::fromStdString(LoadText(id));
}
}  // namespace

// An eye: a white ball whose pupil leans towards the pointer.
class CBimbaloWnd::Eye : public QWidget {
public:
    explicit Eye(QWidget* parent) : QWidget(parent) { setMinimumSize(18, 18); }
    QPoint CentreGlobal() const { return mapToGlobal(rect().center()); }
    // Returns the distance from the centre to the pointer.
    double Look(const QPoint& global) {
        const QPointF d = QPointF(global - CentreGlobal());
        const double dist = std::hypot(d.x(), d.y());
        const double reach = std::min(width(), height()) / 4.0;
        // Shortens the offset to at most reach and keeps its direction. In a 20 x 20 eye reach is
        // 5, so a pointer at (30, 40) from the centre, 50 away, gives (3, 4); a pointer closer
        // than reach is met exactly.
        m_look = dist > 0 ? d * (reach / std::max(dist, reach)) : QPointF();
        update();
        return dist;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(width(), height()) - 2;
        QRectF ball(0, 0, side, side);
        ball.moveCenter(QRectF(rect()).center());
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(ball);
        // With a fifth of the ball as radius, the pupil stays inside even at full reach: in a 20
        // pixel eye 5 + 3.6 is below the ball's radius of 9.
        const double r = std::min(ball.width(), ball.height()) / 5.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 60, 120));
        p.drawEllipse(ball.center() + m_look, r, r);
    }

private:
    QPointF m_look;
};

CBimbaloWnd::CBimbaloWnd(CMainFrame& frame) : QFrame(&frame), m_frame(frame) {
    setObjectName(QStringLiteral("bimbalo"));
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(2);
    m_eyes[0] = new Eye(this);
    m_eyes[1] = new Eye(this);
    m_picture = new QToolButton(this);
    m_picture->setIcon(StateIcon(kSlotLocalRoot));
    m_picture->setAutoRaise(true);
    m_small = new QToolButton(this);
    m_small->setText(QStringLiteral("?"));
    m_small->setAutoRaise(true);
    m_text = new QLabel(Numbered(kTextClickHere), this);
    m_text->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_eyes[0], 0, 0);
    grid->addWidget(m_eyes[1], 0, 1);
    grid->addWidget(m_picture, 0, 2);
    grid->addWidget(m_small, 1, 2);
    grid->addWidget(m_text, 1, 0, 1, 2);
    connect(m_picture, &QToolButton::clicked, this, &CBimbaloWnd::Click);
    connect(m_small, &QToolButton::clicked, this, &CBimbaloWnd::Click);
    // 67 x 45 dialog units.
    const QFontMetrics fm = fontMetrics();
    // A dialog unit is a quarter of the average character width and an eighth of the font height.
    // With a font of 8 x 16 this asks for 134 x 90 pixels.
    resize(std::max(sizeHint().width(), 67 * fm.averageCharWidth() / 4),
           std::max(sizeHint().height(), 45 * fm.height() / 8));
    // Has to follow the resize, since it is worked out from the current size.
    m_radius = QuarterDiagonal();
}

CBimbaloWnd::~CBimbaloWnd() = default;

QString CBimbaloWnd::Text() const {
    return m_text->text();
}

double CBimbaloWnd::QuarterDiagonal() const {
    return std::hypot(width(), height()) / 4.0;
}

void CBimbaloWnd::CountTick() {
    ++m_tick;
    // Equality is enough because the counter goes up by one here and nowhere else. The initial -1
    // is never met on the way up from zero.
    if (m_tick == m_textReturn) m_text->setText(Numbered(kTextClickHere));
}

void CBimbaloWnd::MousePosition(const QPoint& global) {
    // A repeated report of the same position must not count as a tick.
    if (!isVisible() || global == m_lastPointer) return;
    m_lastPointer = global;
    CountTick();
    bool near = false;
    // Look stands before the || on purpose: the other way round, a near first eye would keep the
    // second from turning.
    for (Eye* eye : m_eyes) near = eye->Look(global) < m_radius + m_margin || near;
    // The jump waits for the event loop, and the flag folds further near moves until then into
    // that one jump.
    if (near && !m_jumpPending) {
        m_jumpPending = true;
        QTimer::singleShot(0, this, [this] { Jump(); });
    }
}

void CBimbaloWnd::Jump() {
    m_jumpPending = false;
    // The margin varies with the tick, so the gadget is sometimes shy and sometimes easy to catch.
    // With a jump on each tick from 8 to 11 it goes 80, 21, 31.5, 8.875.
    if (m_tick % 8 == 0)
        m_margin = 80;
    else if (m_tick % 4 == 0)
        m_margin = 8;
    else if (m_tick % 2 == 0)
        m_margin *= 1.5;
    else
        m_margin = 1 + m_margin / 4;
    m_radius *= 1.02;
    // The radius grows by 2% a jump and falls back to the size's own value once it passes 100.
    if (m_radius > 100) m_radius = QuarterDiagonal();
    // The step is 1 to 4 in a ring of five, so the place always changes: from 3 at tick 6 it is (3
    // + 2 + 1) % 5 = 1.
    m_position = (m_position + (m_tick % 4) + 1) % 5;
    // Until Place has set an area, the parent's whole rectangle serves. Either must be in the
    // parent's coordinates, as move() takes those.
    const QRect a = m_area.isValid() ? m_area : parentWidget()->rect();
    const int w = width(), h = height();
    QPoint at;
    switch (m_position) {
        case 0:
            at = {a.right() - kEdge - w, a.top() + kEdge};
            break;
        case 1:
            at = {a.left() + kEdge, a.bottom() - kEdge - h};
            break;
        case 2:
            at = {a.right() - kEdge - w, a.top() + (a.height() - h) / 2};
            break;
        case 3:
            at = {a.left() + (a.width() - w) / 2, a.bottom() - kEdge - h};
            break;
        default:
            at = {a.right() - kEdge - w, a.bottom() - kEdge - h};
            break;
    }
    move(at);
    raise();
}

void CBimbaloWnd::Place() {
    m_area = m_frame.ClientAreaBelowToolbar();
    m_radius = QuarterDiagonal();
    Jump();
}

void CBimbaloWnd::Click() {
    CountTick();
    // This reads the margin the last Jump left, so it must come before the Jump below. At tick 26
    // the offset is 26 % 12 = 2; each base id therefore needs twelve texts in a row.
    if (m_margin <= m_radius) {
        m_text->setText(Numbered(kTextTraining + m_tick % 12));
    } else {
        m_text->setText(Numbered(kTextLuck + m_tick % 12));
        if (m_tick % 256 == 0) m_frame.MirrorScreenRect({});
    }
    Jump();
    // A further click moves this target on, so the latest remark gets its full span.
    m_textReturn = m_tick + kTextReturnTicks;
}

void CBimbaloWnd::mousePressEvent(QMouseEvent* event) {
    // Presses on the eyes or the label arrive here because those widgets do not accept them; the
    // two buttons report through clicked instead.
    if (event->button() == Qt::LeftButton) Click();
    QFrame::mousePressEvent(event);
}

void CBimbaloWnd::mouseMoveEvent(QMouseEvent* event) {
    MousePosition(event->globalPosition().toPoint());
    QFrame::mouseMoveEvent(event);
}

namespace {

// Paints the window's picture with the columns exchanged so far.
class MirrorOverlay : public QWidget {
public:
    MirrorOverlay(QWidget& window, QRect area) : QWidget(&window), m_area(area) {
        // Taken before the overlay is shown, so that it does not appear in its own picture.
        m_picture = window.grab(area).toImage();
        m_work = m_picture;
        setGeometry(area);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        show();
        raise();
        m_timer.setInterval(15);
        connect(&m_timer, &QTimer::timeout, this, [this] { Step(); });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_work); }

private:
    void SwapColumn(int k) {
        const int w = m_work.width();
        for (int y = 0; y < m_work.height(); ++y) {
            const QRgb left = m_work.pixel(k, y);
            m_work.setPixel(k, y, m_work.pixel(w - 1 - k, y));
            m_work.setPixel(w - 1 - k, y, left);
        }
    }
    // One pair of columns at a time, from the outside in; a second pass puts them back.
    void Step() {
        const int half = m_work.width() / 2;
        // At 960 columns half is 480 and a step swaps 20 pairs, so a pass takes 24 steps and both
        // about 0.7 seconds. The minimum of 1 keeps narrow areas moving, where half / 24 is zero.
        const int perStep = std::max(1, half / 24);
        for (int i = 0; i < perStep && m_k < half; ++i) SwapColumn(m_k++);
        update();
        if (m_k < half) return;
        if (m_pass == 0) {
            // Swapping the same pairs again undoes the first pass, so only the column index has to
            // start over.
            m_pass = 1;
            m_k = 0;
            return;
        }
        m_timer.stop();
        // Deferred, because this runs inside a signal of the overlay's own timer.
        deleteLater();
    }

    QRect m_area;
    QImage m_picture;
    QImage m_work;
    QTimer m_timer;
    int m_k = 0;
    int m_pass = 0;
};

}  // namespace

void MirrorScreenRect(QWidget& window, QRect rect) {
    if (rect.isEmpty()) rect = window.rect();
    // No pointer is kept: the window owns the overlay as its child, and the overlay removes itself
    // after the second pass.
    new MirrorOverlay(window, rect);
}

}  // namespace orv
