/*
 * Draws the document as one wrapped text and scrolls over it in pixels. The document's Changed
 * signal runs Refresh(), which builds the whole text anew, adjusts the scroll range and asks for a
 * repaint; a resize adjusts the range again, since the wrap width may have changed. Measuring and
 * painting have to use the same width and flags, or the range would not fit what is drawn.
 */
#include "permutel_view.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "permutel_doc.h"
#include "permutel_texts.h"

using namespace Qt::Literals::StringLiterals;

namespace orv {

CPermutelView::CPermutelView(CPermutelDoc* doc, QWidget* parent) : QAbstractScrollArea(parent), m_doc(doc) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(kPixelsPerKey);
    connect(m_doc, &CPermutelDoc::Changed, this, &CPermutelView::Refresh);
    // The signal only tells of later changes, so the first text is built here.
    Refresh();
}

QString CPermutelView::Text() const {
    return m_text;
}

void CPermutelView::Refresh() {
    QString text = ptext::StatusText(m_doc->Status());
    // Which pages failed, under the status, and set apart from the keys by an empty line.
    const std::vector<PageFailure>& failures = m_doc->LastRun().failures;
    for (const PageFailure& failure : failures) text += ptext::FailureLine(failure) + u'\n';
    if (!failures.empty()) text += u'\n';
    for (const KeyDef& key : m_doc->Table().Keys()) {
        text += ptext::FromPageBytes(key.name, key.nameEncoding) + u" : "_s +
                ptext::FromPageBytes(key.value, key.encoding) + u'\n';
    }
    m_text = std::move(text);
    UpdateScrollRange();
    viewport()->update();
}

int CPermutelView::MeasureScrollHeight() const {
    const int byKeys = std::min(kPixelsPerKey * m_doc->Table().KeyCount(), kMaxScrollHeight);
    // Wrapped values can make the text taller than a line per key; all of it stays reachable.
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    // Only the width limits the text; the height of 1 << 24 pixels is just ample room to measure
    // in.
    const QRect drawn = fontMetrics().boundingRect(QRect(0, 0, width, 1 << 24), kTextFlags, m_text);
    return std::max(byKeys, drawn.height() + 2 * kMargin);
}

void CPermutelView::UpdateScrollRange() {
    m_scrollHeight = MeasureScrollHeight();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // With 700 pixels of text in a viewport of 500 the range is 0 to 200, and at 200 paintEvent()
    // starts the text at 5 - 200 = -195. Text that fits gives 0 to 0.
    bar->setRange(0, std::max(0, m_scrollHeight - viewport()->height()));
}

void CPermutelView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void CPermutelView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int top = kMargin - verticalScrollBar()->value();
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    painter.drawText(QRect(kMargin, top, width, std::max(m_scrollHeight, viewport()->height())), kTextFlags,
                     m_text);
}

}  // namespace orv
