#include "Dialogs.h"

#include "ApplicationParts.h"
#include "QtBridge.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

TMessageSink &Sink()
{
    static TMessageSink sink;
    return sink;
}

void CentreOnScreen(QWidget *box, const QMargins &frame)
{
    const QSize outer = box->size().grownBy(frame);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        box->move(screen->geometry().center() - QPoint(outer.width() / 2, outer.height() / 2));
}

// Centres the box again once the window manager has framed it: its frame may differ from the windows'.
class Recentre : public QObject {
public:
    explicit Recentre(QWidget *box, QMargins frame) : box_(box), frame_(frame) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize) {
            QWindow *window = box_->windowHandle();
            if (window && window->frameMargins() != frame_ && !window->frameMargins().isNull()) {
                frame_ = window->frameMargins();
                CentreOnScreen(box_, frame_);
            }
        }
        return false;
    }

private:
    QWidget *box_;
    QMargins frame_;
};

// The classic box grows to its longest line, as wide as the screen allows: the toolkit's box breaks
// lines past about 500 pixels, and would break the summary's last line, the file name, at its
// hyphens. Up to the toolkit's own limit for a box (the screen's width on a small screen, less
// on a wide one) no line breaks.
void KeepLinesWhole(QMessageBox &box, const QMargins &frame)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!label || !screen || !box.layout() || label->wordWrap())
        return;
    const int screenWidth = screen->availableGeometry().width() - frame.left() - frame.right();
    const int limit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const int text = label->minimumSizeHint().width(); // unbroken: the widest line
    const int around = box.layout()->totalMinimumSize().width() - text;
    label->setMinimumWidth(std::min(text, limit - around));
}

// A box answers a key's press, not its auto-repeat: a key held since before the box appeared (or
// held on past its press) must not close it, nor the boxes and buttons after it.
class IgnoreHeldKeys : public QObject {
public:
    explicit IgnoreHeldKeys(QWidget *box) : box_(box)
    {
        WatchKeyReleases();
        qApp->installEventFilter(this);
    }
    ~IgnoreHeldKeys() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *receiver, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress ? !IsKeyRepeat(static_cast<QKeyEvent *>(e))
                                          : e->type() != QEvent::KeyRelease || !static_cast<QKeyEvent *>(e)->isAutoRepeat())
            return false;
        auto *widget = qobject_cast<QWidget *>(receiver);
        return widget && widget->window() == box_;
    }

private:
    QWidget *box_;
};

} // namespace

void ShowModalBox(TBoxIcon icon, const AnsiString &title, const AnsiString &text, const TFrameMargins &expected)
{
    if (StopRequested())
        return; // the session is ending and nobody is left to answer it
    RestoreDefaultFont(); // the box is drawn in the default font
    QMessageBox box(icon == TBoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, ToQString(title),
                    ToDisplayText(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    const QMargins frame(expected.Left, expected.Top, expected.Right, expected.Bottom);
    KeepLinesWhole(box, frame);
    box.adjustSize();
    CentreOnScreen(&box, frame);
    Recentre recentre(&box, frame);
    box.installEventFilter(&recentre);
    IgnoreHeldKeys heldKeys(&box);
    box.exec();
}

TMessageSink SetMessageSink(TMessageSink sink)
{
    TMessageSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

void ShowMessage(const AnsiString &text)
{
    if (Sink())
        Sink()(text);
    else
        ShowModalBox(TBoxIcon::None, AnsiString(), text, TFrameMargins());
}
