#pragma once
// Drives the modal dialogs a test causes: Expect() arms an action for the next modal dialog of a
// type; when it shows, the action runs on it (type, tick, press). Several may be armed; they
// are taken in order.

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

namespace orv::test {

class DialogDriver {
public:
    template <class Dialog>
    void Expect(std::function<void(Dialog&)> act) {
        m_steps.push_back([act](QWidget* w) {
            auto* dialog = qobject_cast<Dialog*>(w);
            if (!dialog) return false;
            act(*dialog);
            return true;
        });
        if (!m_timer) {
            m_timer = new QTimer(qApp);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { Step(); });
            m_timer->start(10);
        }
    }
    // All armed actions ran.
    bool Done() const { return m_steps.empty(); }
    int Ran() const { return m_ran; }
    ~DialogDriver() { delete m_timer; }

private:
    void Step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_steps.empty() || modal->property("orvDriven").toBool()) return;
        if (m_steps.front()(modal)) {
            if (QApplication::activeModalWidget() == modal) modal->setProperty("orvDriven", true);
            m_steps.pop_front();
            ++m_ran;
        }
    }

    std::deque<std::function<bool(QWidget*)>> m_steps;
    QTimer* m_timer = nullptr;
    int m_ran = 0;
};

}  // namespace orv::test
