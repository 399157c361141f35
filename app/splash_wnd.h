#pragma once
// The splash window: one of two pictures of the program, near the top left of the screen, for a
// moment at start-up (and on the splash command). Any key or mouse button pressed anywhere in
// the program takes it away, and that key or click goes no further, unless a dialog came up in
// front meanwhile. None over a dialog; one at a time. It deletes itself later, never while
// being shown.
// User-interface thread only.

#include <QPointer>
#include <QWidget>

namespace orv {

inline constexpr int kSplashStartMs = 1000;
inline constexpr int kSplashCommandMs = 600;

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    // Shows the splash window over `owner` for `milliseconds`; the one shown already if any;
    // null while a dialog is up, or when it went away while being shown.
    static CSplashWnd* ShowSplash(QWidget* owner, int milliseconds);
    static CSplashWnd* Current();

    // The two pictures, drawn here (0 and 1), at the device pixel ratio of `owner`.
    static QPixmap Picture(int which, qreal devicePixelRatio);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CSplashWnd(QWidget* owner, int which);
    ~CSplashWnd() override;
    void Finish();

    QPixmap m_picture;
    QPointer<QWidget> m_owner;
    bool m_finished = false;
};

}  // namespace orv
