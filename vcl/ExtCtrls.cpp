/*
 * Gives three components their Qt side: two controls paint through small private widgets, and a
 * timer wraps a QTimer. The widgets read their owner at each paint and hold no settings of their
 * own, so a setter stores its value and asks for a repaint if the widget exists. A picture stays
 * compressed until something first asks for the image. Changes to the timer's settings pass
 * through one method that decides whether it runs.
 */
#include "ExtCtrls.h"

#include "Jpeg.h"
#include "QtBridge.h"
#include "rtl/System.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class BevelWidget : public QWidget {
public:
    // Without this attribute the bevel would take clicks meant for what lies beneath it.
    explicit BevelWidget(const TBevel *owner) : owner_(owner) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Mid);
        const bool raised = owner_->Style() == TBevelStyle::bsRaised;
        const int w = width(), h = height();
        // End points are inclusive, hence w - 1 and h - 1 below. The second colour is drawn last
        // and so takes the two shared corners, top right and bottom left.
        auto box = [&p](int x0, int y0, int x1, int y1, const QColor &topLeft, const QColor &bottomRight) {
            p.setPen(topLeft);
            p.drawLine(x0, y0, x1, y0);
            p.drawLine(x0, y0, x0, y1);
            p.setPen(bottomRight);
            p.drawLine(x0, y1, x1, y1);
            p.drawLine(x1, y0, x1, y1);
        };
        if (owner_->Shape() == TBevelShape::bsBox) {
            box(0, 0, w - 1, h - 1, raised ? light : dark, raised ? dark : light);
        } else {
            // An etched double line: one edge in each colour, one pixel apart.
            const QColor first = raised ? light : dark, second = raised ? dark : light;
            // With a one-pixel pen drawRect covers one pixel more than the width it is given: for
            // w = 10 the first outline has its sides at columns 0 and 8, the second at 1 and 9.
            p.setPen(first);
            p.drawRect(0, 0, w - 2, h - 2);
            p.setPen(second);
            p.drawRect(1, 1, w - 2, h - 2);
        }
    }

private:
    const TBevel *owner_;
};

class ImageWidget : public QWidget {
public:
    explicit ImageWidget(const TImage *owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (owner_->Picture().isNull())
            return;
        QPainter p(this);
        p.drawImage(0, 0, owner_->Picture()); // natural size; the widget's edge cuts it off
    }

private:
    const TImage *owner_;
};

} // namespace

// ---- TBevel ----

TBevel::TBevel(TComponent *Owner, TControl *Parent) : TControl(Owner, Parent) {}

QWidget *TBevel::CreateWidget()
{
    return new BevelWidget(this);
}

void TBevel::SetShape(TBevelShape value)
{
    shape_ = value;
    if (widget_)
        widget_->update();
}

void TBevel::SetStyle(TBevelStyle value)
{
    style_ = value;
    if (widget_)
        widget_->update();
}

const TClassInfo TBevel::Published = TPublish<TBevel>("TBevel", &TControl::Published)
    .Property("Shape", &TBevel::SetShape, {{"bsBox", TBevelShape::bsBox}, {"bsFrame", TBevelShape::bsFrame}})
    .Property("Style", &TBevel::SetStyle, {{"bsLowered", TBevelStyle::bsLowered}, {"bsRaised", TBevelStyle::bsRaised}});

// ---- TImage ----

TImage::TImage(TComponent *Owner, TControl *Parent) : TControl(Owner, Parent), picture_(std::make_unique<QImage>()) {}

// Defined here, where QImage is complete: unique_ptr must see the whole type to delete it, and the
// header only declares it.
TImage::~TImage() = default;

QWidget *TImage::CreateWidget()
{
    return new ImageWidget(this);
}

void TImage::LoadJpeg(const std::string &data)
{
    // Every fault the decoding could meet is found now, where a broken picture is reported.
    const QSize size = CheckBaselineJpeg(data);
    // The check throws before this point, so rejected data leaves the previous picture and its
    // size as they were.
    jpeg_ = data;
    *picture_ = QImage();
    pictureWidth_ = size.width();
    pictureHeight_ = size.height();
    if (widget_)
        widget_->update();
}

const QImage &TImage::Picture() const
{
    if (!jpeg_.empty()) {
        auto *self = const_cast<TImage *>(this);
        std::string data;
        // Emptying jpeg_ before decoding allows one attempt only: a failure is not repeated at
        // every paint.
        data.swap(self->jpeg_);
        try {
            *self->picture_ = DecodeBaselineJpeg(data); // checked when loaded: this does not fail
        } catch (...) {
            // Should it fail all the same, the box stays empty and the error is told, out of the paint.
            QTimer::singleShot(0, [error = std::current_exception()] { ReportError(error); });
        }
    }
    return *picture_;
}

const TClassInfo TImage::Published = TPublish<TImage>("TImage", &TControl::Published)
    .Picture("Picture", &TImage::LoadJpeg);

// ---- TTimer ----

TTimer::TTimer(TComponent *Owner) : TComponent(Owner), timer_(new QTimer)
{
    timer_->setTimerType(Qt::CoarseTimer);
    // timer_ is also the context object, so the connection ends when the destructor deletes it.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { DoTimer(); });
    Apply();
}

TTimer::~TTimer()
{
    delete timer_;
}

void TTimer::SetEnabled(bool value)
{
    enabled_ = value;
    Apply();
}

void TTimer::SetInterval(int value)
{
    interval_ = value;
    Apply();
}

void TTimer::Loaded()
{
    TComponent::Loaded();
    Apply();
}

// Starting a running timer begins the interval afresh, so setting Enabled or Interval again, even
// to the same value, restarts the wait. An interval of zero or less stops the timer, where Qt
// would take 0 as firing continually.
void TTimer::Apply()
{
    if (enabled_ && interval_ > 0 && !Loading())
        timer_->start(interval_);
    else
        timer_->stop();
}

void TTimer::DoTimer()
{
    Fire(OnTimer);
}

const TClassInfo TTimer::Published = TPublish<TTimer>("TTimer", nullptr)
    .Property("Enabled", &TTimer::SetEnabled)
    .Property("Interval", &TTimer::SetInterval)
    .Event("OnTimer", &TTimer::OnTimer);
