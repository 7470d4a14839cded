#include "ApplicationParts.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

namespace {

// After ten seconds without a key or a click the caret stops blinking, as desktop toolkits do: a
// blinking caret in an idle test would wake the program twice a second for nothing. The next key
// or click brings the blinking back.
class CaretRest : public QObject {
public:
    CaretRest() : flashTime_(QGuiApplication::styleHints()->cursorFlashTime())
    {
        timer_.setSingleShot(true);
        timer_.setInterval(10000);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
        timer_.start();
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) {
            if (QGuiApplication::styleHints()->cursorFlashTime() != flashTime_)
                QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
            timer_.start();
        }
        return false;
    }

private:
    int flashTime_;
    QTimer timer_;
};

} // namespace

void RestCaretWhenIdle()
{
    static CaretRest *caretRest = nullptr;
    if (caretRest)
        return;
    caretRest = new CaretRest;
    caretRest->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(caretRest);
}
