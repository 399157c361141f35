#include "animate_ctrl.h"

#include <QFile>
#include <QPainter>

// Outside any namespace, as Qt's resource initialiser requires.
static void InitDialogResources() {
    Q_INIT_RESOURCE(dialogs);
}

namespace orv {

namespace {
constexpr int kFrameMs = 100;
// Drawn at the clip's own proportions (96 x 56), scaled to the font so it follows the dialog.
constexpr int kClipWidth = 96;
constexpr int kClipHeight = 56;
}  // namespace

void EnsureDialogResources() {
    static const bool done = [] {
        InitDialogResources();
        return true;
    }();
    (void)done;
}

CAnimateCtrl::CAnimateCtrl(QWidget* parent) : QWidget(parent) {
    EnsureDialogResources();
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_frames.empty()) return;
        m_current = (m_current + 1) % FrameCount();
        update();
    });
}

bool CAnimateCtrl::Open(int clip) {
    Close();
    for (int i = 0;; ++i) {
        const QString path =
            QStringLiteral(":/orvesta/clip%1/frame-%2.svg").arg(clip).arg(i, 2, 10, QLatin1Char('0'));
        if (!QFile::exists(path)) break;
        m_frames.emplace_back(path);
    }
    update();
    return !m_frames.empty();
}

void CAnimateCtrl::Close() {
    m_timer.stop();
    m_frames.clear();
    m_current = 0;
    update();
}

void CAnimateCtrl::Play() {
    if (m_frames.empty()) return;
    m_current = 0;
    m_timer.start();
    update();
}

void CAnimateCtrl::Stop() {
    m_timer.stop();
}

void CAnimateCtrl::Seek(int index) {
    m_timer.stop();
    if (m_frames.empty()) return;
    m_current = ((index % FrameCount()) + FrameCount()) % FrameCount();
    update();
}

QSize CAnimateCtrl::sizeHint() const {
    const int unit = fontMetrics().height();  // about 16 px at the usual font size
    return {kClipWidth * unit / 16, kClipHeight * unit / 16};
}

void CAnimateCtrl::paintEvent(QPaintEvent* /*event*/) {
    if (m_frames.empty()) return;
    QPainter painter(this);
    // Keep the clip's proportions, centred in whatever room the layout gives.
    QSize size(kClipWidth, kClipHeight);
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    m_frames[static_cast<std::size_t>(m_current)].paint(&painter, target);
}

}  // namespace orv
