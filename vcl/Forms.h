// Forms built from their window descriptions.
#pragma once

#include "Controls.h"
#include "FormReader.h"

#include <string>
#include <utility>
#include <vector>

class TForm;

// Whoever keeps the forms (the application) as the forms see it: they learn which of them is the
// main window, and tell it that every shown form has been painted and that the main form has
// closed. A form's owner that is a keeper is its keeper; a form without one (a test's own) tells
// no one.
class TFormKeeper {
public:
    virtual TForm *MainForm() const = 0;
    virtual void AllFormsPainted() = 0;
    virtual void MainFormClosed() = 0;

protected:
    ~TFormKeeper() = default;
};

class TForm : public TControl {
public:
    // What a form's own description may set: the properties of every control.
    static const TClassInfo Published;
    explicit TForm(TComponent *Owner);
    ~TForm() override;

    // The class name the window description is written for.
    virtual std::string ClassName() const = 0;
    // Where the description lives: by default the embedded one named after the class.
    virtual std::string DescriptionPath() const { return ":/forms/" + ClassName() + ".json"; }
    // Creates every component of the description and binds members and handlers.
    // Throws Exception for anything unknown or missing.
    void Load();

    // Left, top, width and height are the outer frame, caption and borders included.
    void SetVisible(bool value) override;
    // As the close box would; the main form's closing ends the message loop.
    void Close();
    void Loaded() override;

    // Called by the window when the window manager has (re)framed it.
    void FrameChanged();
    // Called by the window when it has moved, by the pupil's hand or the window manager's.
    void WindowMoved();
    // Self-sizing controls that wait to measure themselves (a form that loaded hidden) do so when
    // they come into the client area, or once every shown window has been painted: until then
    // nothing of them shows, and the first paint comes sooner.
    void SizeWhatShows();
    // What still waits is measured, in view or not; the keeper asks it once all forms have painted.
    void SizeAllWaiting();
    void FirstPainted();
    void PaintedUnframed();
    // Called by the window when its client area has been resized, by the program or otherwise.
    void Resized();
    // Called by the window when it has been maximised, restored and so on.
    void StateChanged();

    // From the pupil's first key or click after this call, while the pupil types, the controls not
    // yet made are readied one per turn of the message loop (TControl::PrepareToShow), so that
    // showing them later costs less; a start nobody touches spends nothing on it. A window closed
    // by then, or gone, is left alone.
    void PrepareOnFirstInput();
    // One step of that: readies the next control; false once none is left or the window is closed.
    bool PrepareNext();

    // Makes the widgets of the controls that can now be seen, and puts them in order.
    void MakeWidgetsInView();
    bool ShowsChildren() const override { return Visible(); }
    bool ShowsChildAt(int left, int top, int width, int height) const override;

protected:
    virtual void DeclareMembers(TMemberTable &table) = 0;
    QWidget *CreateWidget() override;
    void ReplayState() override;
    void ChildWidgetsChanged() override;
    void CaptionChanged() override;
    void ColorChanged() override;
    void BoundsChanged() override;

private:
    friend class FormWidget;
    void ApplyGeometry();
    void OnClosed();
    int frameLeft_ = 0, frameTop_ = 0, frameRight_ = 0, frameBottom_ = 0;
    bool awaitingFrame_ = true; // the size was last applied before the window manager framed the window
    bool followingWindow_ = false; // taking the window's own position, not pushing ours
    bool painted_ = false;
    // A Wayland compositor may answer a new size with a configure that still carries an old
    // one. From the program's first change of size until a size it never had (the pupil's), the
    // window's sizes are kept, so that such an answer can be told and overruled.
    bool movedToFit_ = false; // moved from its designed place to lie on the screen
    bool shownAboveMain_ = false; // shown again above the main window, which covered it
    void ShowAbove();
    // The owner, when it keeps forms; and every form it keeps, this one included.
    TFormKeeper *Keeper() const;
    std::vector<TForm *> Kept() const;
    bool holdingSize_ = false;
    bool askedArrived_ = false; // the last size asked has taken effect
    int overruled_ = 0;
    std::vector<std::pair<int, int>> sizesHad_; // width, height of the client area; the last is asked
    void SizeWaiting(bool onlyInView);
    // Stacking and tab order of the controls whose widgets are made.
    void ArrangeWidgets();
    bool makingWidgets_ = false, arrangeWanted_ = false;
    bool watchingInput_ = false; // readying the controls from the first input on
    void PrepareInIdleStep();
    std::vector<TControl *> tabSequence_; // the windowed controls in their tab order as loaded
};
