#pragma once
// CBimbaloWnd: the small gadget that lives in the main frame's client area. Its two eyes follow
// the pointer; when the pointer comes near it jumps to another corner, and a click on it earns a
// remark on the user's training or luck. User-interface thread only.

#include <QFrame>
#include <QPointer>

class QLabel;
class QToolButton;

namespace orv {

class CMainFrame;

class CBimbaloWnd : public QFrame {
    Q_OBJECT
public:
    explicit CBimbaloWnd(CMainFrame& frame);
    ~CBimbaloWnd() override;

    // The pointer is at `global` (screen coordinates): the eyes follow, and it may flee.
    void MousePosition(const QPoint& global);
    // Moves to the next place of the placement area.
    void Jump();
    // The frame's client area changed: new placement area and radius, then a jump.
    void Place();
    // A left click on the gadget.
    void Click();

    QString Text() const;
    int Tick() const { return m_tick; }
    int PositionIndex() const { return m_position; }
    double Radius() const { return m_radius; }
    double Margin() const { return m_margin; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class Eye;
    void CountTick();
    double QuarterDiagonal() const;

    CMainFrame& m_frame;
    Eye* m_eyes[2] = {nullptr, nullptr};
    QToolButton* m_picture = nullptr;
    QToolButton* m_small = nullptr;
    QLabel* m_text = nullptr;
    QRect m_area;
    QPoint m_lastPointer;
    double m_radius = 20;
    double m_margin = 8;
    int m_tick = 0;
    int m_textReturn = -1;
    int m_position = 0;
    bool m_jumpPending = false;
};

// Mirrors `rect` of `window` column by column from the outside in, then back, so that the
// area looks the same at the end (the whole window when `rect` is empty).
void MirrorScreenRect(QWidget& window, QRect rect);

}  // namespace orv
