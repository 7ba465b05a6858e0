#pragma once
// What the guide's window does for the guide's page: open the main window, copy the
// attendee notice, close the window, and step aside for the practice steps. The window
// fills it; tests and gallery scenes fill it with their own.
#include <QObject>
#include <functional>
#include <qqmlintegration.h>

namespace velmo {

class OnboardingActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the guide's window")
public:
    using QObject::QObject;

    std::function<void()> onOpenMain;
    std::function<void()> onCopyNotice;
    std::function<void()> onClose;
    std::function<void(bool)> onStepAside;

    Q_INVOKABLE void openMain() const { call(onOpenMain); }
    Q_INVOKABLE void copyNotice() const { call(onCopyNotice); }
    Q_INVOKABLE void close() const { call(onClose); }
    Q_INVOKABLE void stepAside(bool aside) const {
        if (onStepAside)
            onStepAside(aside);
    }

private:
    static void call(const std::function<void()>& f) {
        if (f)
            f();
    }
};

}  // namespace velmo
