#include "splash_wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cstdlib>
#include <ctime>

namespace orv {

namespace {

QPointer<CSplashWnd> g_current;
constexpr int kWidth = 360;
constexpr int kHeight = 150;

// An offset of at most 63 pixels, towards the origin when the draw is odd.
int Jitter() {
    const int draw = std::rand();
    const int step = draw % 64;
    return draw % 2 ? -step : step;
}

}  // namespace

QPixmap CSplashWnd::Picture(int which, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(kWidth, kHeight) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0.5, 0.5, kWidth - 1, kHeight - 1);
    QLinearGradient back(frame.topLeft(), frame.bottomRight());
    back.setColorAt(0, which == 0 ? QColor(58, 123, 213) : QColor(46, 160, 110));
    back.setColorAt(1, which == 0 ? QColor(20, 50, 110) : QColor(18, 80, 60));
    QPainterPath outline;
    outline.addRoundedRect(frame, 14, 14);
    p.fillPath(outline, back);
    // Two sheets, the master copy and the site, with the arrow that keeps them in step.
    p.setPen(QPen(QColor(255, 255, 255, 220), 3));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(QRectF(24, 36, 52, 70), 6, 6);
    p.drawRoundedRect(QRectF(116, 36, 52, 70), 6, 6);
    p.drawLine(QPointF(84, 71), QPointF(108, 71));
    p.drawLine(QPointF(100, 63), QPointF(108, 71));
    p.drawLine(QPointF(100, 79), QPointF(108, 71));
    QFont title = QApplication::font();
    title.setPointSizeF(title.pointSizeF() * 2.2);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(184, 30, kWidth - 194, 48), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Orvesta"));
    QFont small = QApplication::font();
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(QRectF(184, 80, kWidth - 194, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral(ORVESTA_VERSION));
    return pixmap;
}

CSplashWnd* CSplashWnd::Current() {
    return g_current;
}

CSplashWnd* CSplashWnd::ShowSplash(QWidget* owner, int milliseconds) {
    if (g_current) return g_current;
    // Over a dialog it would hide the dialog's controls and eat the first click meant for them.
    if (QApplication::activeModalWidget()) return nullptr;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    QPointer<CSplashWnd> splash = new CSplashWnd(owner, std::rand() % 2 ? 0 : 1);
    g_current = splash;
    // Showing may run events (a queued dialog among them) that take the splash away.
    splash->show();
    if (!splash) return nullptr;
    splash->raise();
    QApplication::alert(splash);
    if (!splash || splash->m_finished) return nullptr;
    qApp->installEventFilter(splash);
    QTimer::singleShot(milliseconds, splash, &CSplashWnd::Finish);
    return splash;
}

CSplashWnd::CSplashWnd(QWidget* owner, int which)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::ArrowCursor);
    m_picture = Picture(which, owner ? owner->devicePixelRatioF() : 1.0);
    setFixedSize(kWidth, kHeight);
    const int x = 72 + Jitter();
    const int y = 128 + Jitter();
    move(x, y);
}

CSplashWnd::~CSplashWnd() {
    qApp->removeEventFilter(this);
}

void CSplashWnd::Finish() {
    if (m_finished) return;
    m_finished = true;
    qApp->removeEventFilter(this);
    if (g_current == this) g_current = nullptr;
    hide();
    // Later, not now: whoever showed it or is delivering the event may still be using it.
    deleteLater();
    if (m_owner) m_owner->update();
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            Finish();
            // The key or click that took it away goes no further, unless a dialog opened
            // meanwhile is in front: then it was meant for the dialog.
            return QApplication::activeModalWidget() == nullptr;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

}  // namespace orv
