#pragma once
// Shows the document: its status line, the pages that failed in the last processing, then one
// line per key ("name : value"), word-wrapped.

#include <QAbstractScrollArea>
#include <QString>

namespace orv {

class CPermutelDoc;

class CPermutelView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMargin = 5;
    static constexpr int kPixelsPerKey = 20;
    static constexpr int kMaxScrollHeight = 32000;

    explicit CPermutelView(CPermutelDoc* doc, QWidget* parent = nullptr);

    // The text drawn, status line first.
    QString Text() const;
    // The height the view scrolls over.
    int ScrollHeight() const { return m_scrollHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;

    void Refresh();
    void UpdateScrollRange();
    int MeasureScrollHeight() const;

    CPermutelDoc* m_doc;
    QString m_text;
    int m_scrollHeight = 0;
};

}  // namespace orv
