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

protected:
    QWidget *CreateWidget() override;

private:
    TBevelShape shape_ = TBevelShape::bsBox;
    TBevelStyle style_ = TBevelStyle::bsLowered;
};

// A picture drawn at its natural size at the box's top-left corner, cut off at the box. The
// picture is checked whole when it is loaded, and decoded when it is first drawn.
class TImage : public TControl {
public:
    static const TClassInfo Published;
    TImage(TComponent *Owner, TControl *Parent);
    ~TImage() override;
    bool IsWindowed() const override { return false; }
    // Baseline JPEG data; throws Exception when it is corrupt or not baseline.
    void LoadJpeg(const std::string &data);
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }
    // The decoded picture (decoded now if it was not yet); null when none was loaded.
    const QImage &Picture() const;
    bool Decoded() const { return jpeg_.empty(); }

protected:
    QWidget *CreateWidget() override;

private:
    std::unique_ptr<QImage> picture_;
    std::string jpeg_; // checked but not yet decoded
    int pictureWidth_ = 0, pictureHeight_ = 0;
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
