#pragma once
// A frame animation shipped with the program (the pictures of clip N are the resources
// ":/orvesta/clipN/frame-NN.svg"). It loops while playing, or shows one chosen frame. A clip that
// is missing leaves the control empty. User-interface thread only.

#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace orv {

inline constexpr int kTransferClip = 142;

class CAnimateCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CAnimateCtrl(QWidget* parent = nullptr);

    // Loads the frames of `clip`; false (and no frame) when the program has no such clip.
    bool Open(int clip);
    void Close();
    // From the first to the last frame, again and again.
    void Play();
    void Stop();
    // Shows frame `index` (modulo the frame count) and stops playing.
    void Seek(int index);

    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_current; }
    bool IsPlaying() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QIcon> m_frames;
    int m_current = 0;
    QTimer m_timer;
};

// Makes the pictures compiled into the program reachable (they live in a static library).
void EnsureDialogResources();

}  // namespace orv
