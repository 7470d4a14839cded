// Forms built from their window descriptions.
#pragma once

#include "Controls.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// What a form class publishes to the description reader: its component members and its
// event handlers, by the names the description uses.
class TMemberTable {
public:
    template <class T>
    void Component(const std::string &name, T *&member)
    {
        member = nullptr;
        components_[name] = [&member](TComponent *c) {
            T *typed = dynamic_cast<T *>(c);
            if (typed)
                member = typed;
            return typed != nullptr;
        };
    }

    template <class F>
    void Handler(const std::string &name, F *form, void (F::*method)(TObject *))
    {
        handlers_[name] = [form, method](TObject *sender) { (form->*method)(sender); };
    }

    const std::map<std::string, std::function<bool(TComponent *)>> &Components() const { return components_; }
    const std::map<std::string, TNotifyEvent> &Handlers() const { return handlers_; }

private:
    std::map<std::string, std::function<bool(TComponent *)>> components_;
    std::map<std::string, TNotifyEvent> handlers_;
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
    void FirstPainted();
    void PaintedUnframed();
    // Called by the window when its client area has been resized, by the program or otherwise.
    void Resized();
    // Called by the window when it has been maximised, restored and so on.
    void StateChanged();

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
    bool holdingSize_ = false;
    bool askedArrived_ = false; // the last size asked has taken effect
    int overruled_ = 0;
    std::vector<std::pair<int, int>> sizesHad_; // width, height of the client area; the last is asked
    void SizeWaiting(bool onlyInView);
    // Stacking and tab order of the controls whose widgets are made.
    void ArrangeWidgets();
    bool makingWidgets_ = false, arrangeWanted_ = false;
    std::vector<TControl *> tabSequence_; // the windowed controls in their tab order as loaded
};

// The application object lives in the same unit as the forms, as the program expects of it.
#include "Application.h"
