// Waits for a condition that Qt timers or another thread make true, running
// the event loop meanwhile, with a deadline.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kestrel {

template <typename Condition>
bool wait_for(Condition condition, int deadline_ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > deadline_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace kestrel
