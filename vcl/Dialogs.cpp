#include "Dialogs.h"

#include "QtBridge.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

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

} // namespace

void ShowModalBox(TBoxIcon icon, const AnsiString &title, const AnsiString &text, const TFrameMargins &expected)
{
    QMessageBox box(icon == TBoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, ToQString(title),
                    ToDisplayText(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    box.adjustSize();
    const QMargins frame(expected.Left, expected.Top, expected.Right, expected.Bottom);
    CentreOnScreen(&box, frame);
    Recentre recentre(&box, frame);
    box.installEventFilter(&recentre);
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
