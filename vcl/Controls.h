// Visual controls: a control keeps its designer properties as its own state and pushes every
// change to the toolkit widget it owns; it never reads them back. A control that its window
// cannot show yet (the window hidden, or the control wholly outside its client area) keeps its
// state only, and makes its widget, replaying that state onto it, once it comes into view or
// something asks for the widget.
#pragma once

#include "Classes.h"
#include "Published.h"

class QWidget;
class TForm;

enum class TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

class TControl : public TComponent {
public:
    // Left, Top, Width, Height, Visible, Enabled, Caption, Font, Color, TabOrder, BiDiMode; OnClick.
    static const TClassInfo Published;
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { MeasureFirst(); SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { MeasureFirst(); SetBounds(left_, value, width_, height_); }
    void SetWidth(int value) { MeasureFirst(); SetBounds(left_, top_, value, height_); }
    void SetHeight(int value) { MeasureFirst(); SetBounds(left_, top_, width_, value); }
    virtual void SetBounds(int left, int top, int width, int height);

    // The control's own flag, as the program means it, not "shown on screen".
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value);

    const AnsiString &Caption() const { return caption_; }
    void SetCaption(const AnsiString &value);

    // A control without a font of its own uses its parent's.
    const TFont &Font() const;
    void SetFont(const TFont &value);
    bool ParentFont() const { return parentFont_; }

    TColor Color() const { return color_; }
    void SetColor(TColor value);

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int value) { tabOrder_ = value; }
    TBiDiMode BiDiMode() const { return bidiMode_; }
    void SetBiDiMode(TBiDiMode value);

    TControl *Parent() const { return parent_; }
    const std::vector<TControl *> &Children() const { return children_; }
    // Windowed controls lie above the graphic ones (labels, bevels, pictures) of the same parent.
    virtual bool IsWindowed() const { return true; }
    // A self-sizing control of a window that was hidden while it loaded measures itself only once
    // the window can show it (see TForm); this does what it left for then, and a container passes
    // it on to what it holds.
    virtual void SizeIfWaiting()
    {
        for (TControl *child : children_)
            child->SizeIfWaiting();
    }

    TNotifyEvent OnClick;
    void DoClick();

    // The toolkit widget, made now if it was not yet (as when a test or the focus wants it).
    QWidget *Widget() const;
    bool HasWidget() const { return widget_ != nullptr; }
    // Makes the widget if the control can now be seen, or Tab could reach it.
    void MakeWidgetIfNeeded();
    // Makes this control's widget and those of all it holds (for assistive technology).
    void MakeAllWidgets();
    // Whether the control's own widget lets children be seen, and where.
    virtual bool ShowsChildren() const { return widget_ != nullptr; }
    virtual bool ShowsChildAt(int left, int top, int width, int height) const;
    // Readies what showing a control not yet made costs most besides its widget: its font, which
    // the toolkit finds and loads on first use, measured with the texts the control will draw.
    // Makes no widget and changes nothing the control holds; a control already made needs none.
    void PrepareToShow();
    bool Prepared() const { return prepared_; }

protected:
    TControl(TComponent *Owner, TControl *Parent);
    // The bare widget of the kind, with its fixed settings and signals.
    virtual QWidget *CreateWidget() = 0;
    // Pushes the whole state onto a widget just made; each kind adds what it holds.
    virtual void ReplayState();
    void MakeWidget();
    // A control that sizes itself to its caption measures with its widget: a change of what it
    // measures by, or of its size, makes the widget first, so that it measures as it always did.
    virtual bool SizesToCaption() const { return false; }
    void MakeWidgetToSize()
    {
        if (!widget_ && !Loading() && parent_)
            MakeWidget();
    }
    void MeasureFirst()
    {
        if (SizesToCaption())
            MakeWidgetToSize();
    }
    // Whether Tab could reach the control if it were shown (fields, buttons, lists).
    virtual bool TakesTabFocus() const { return false; }
    // Told when widgets of children were made, to put them in order among the others.
    virtual void ChildWidgetsChanged() {}
    virtual void CaptionChanged() {}
    // The texts the control's widget draws in the control's font.
    virtual AnsiString TextsDrawn() const { return caption_; }
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void BoundsChanged();
    void ApplyAccessibleName(const AnsiString &text);
    void SetVisibleState(bool value) { visible_ = value; }
    void ParentFontChanged();

    // Whether the caption names the control to assistive technology; a field's own text, set
    // later, names it instead.
    bool captionNames_ = false;
    QWidget *widget_ = nullptr;
    TControl *parent_;
    std::vector<TControl *> children_;

private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    AnsiString caption_;
    TFont font_;
    bool parentFont_ = true;
    TColor color_ = clBtnFace;
    bool colorSet_ = false;
    int tabOrder_ = -1;
    TBiDiMode bidiMode_ = TBiDiMode::bdLeftToRight;
    bool bidiModeSet_ = false;
    bool prepared_ = false;
    void ApplyBiDiMode();
};
