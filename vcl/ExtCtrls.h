// Bevels, pictures and the timer.
#pragma once

#include "Controls.h"

#include <memory>

class QTimer;
class QImage;

enum class TBevelShape { bsBox, bsFrame };
enum class TBevelStyle { bsLowered, bsRaised };

// A box or frame outline drawn on the parent's background.
class TBevel : public TControl {
public:
    static const TClassInfo Published;
    TBevel(TComponent *Owner, TControl *Parent);
    bool IsWindowed() const override { return false; }
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape value);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle value);

private:
    TBevelShape shape_ = TBevelShape::bsBox;
    TBevelStyle style_ = TBevelStyle::bsLowered;
};

// A picture drawn at its natural size at the box's top-left corner, cut off at the box.
class TImage : public TControl {
public:
    static const TClassInfo Published;
    TImage(TComponent *Owner, TControl *Parent);
    ~TImage() override;
    bool IsWindowed() const override { return false; }
    // Baseline JPEG data; throws Exception when it is corrupt or not baseline.
    void LoadJpeg(const std::string &data);
    int PictureWidth() const;
    int PictureHeight() const;
    const QImage &Picture() const { return *picture_; }

private:
    std::unique_ptr<QImage> picture_;
};

class TTimer : public TComponent {
public:
    static const TClassInfo Published;
    explicit TTimer(TComponent *Owner);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    int Interval() const { return interval_; }
    void SetInterval(int value);
    void Loaded() override;

    TNotifyEvent OnTimer;
    void DoTimer();

private:
    void Apply();
    QTimer *timer_;
    bool enabled_ = true;
    int interval_ = 1000;
};
