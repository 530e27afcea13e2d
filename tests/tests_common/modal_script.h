// Works the modal dialogs that a command opens while it runs: each dialog
// that becomes the active modal widget gets the next step, in order. A dialog
// with no step left is closed, so that a test never hangs on one.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>

namespace kestrel {

class ModalScript {
  public:
    using Step = std::function<void(QDialog&)>;

    ModalScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    ModalScript& then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    bool done() const { return steps_.empty(); }
    // Dialogs that came when no step was left.
    int unexpected() const { return unexpected_; }

  private:
    void poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->property(kSeen).toBool()) return;
        dialog->setProperty(kSeen, true);
        if (steps_.empty()) {
            ++unexpected_;
            dialog->reject();
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(*dialog);
    }

    static constexpr const char* kSeen = "kestrel_script_seen";
    QTimer timer_;
    std::deque<Step> steps_;
    int unexpected_ = 0;
};

}  // namespace kestrel
