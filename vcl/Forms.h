// Forms built from their window descriptions, and the application object that owns them.
#pragma once

#include "Controls.h"

#include <map>
#include <string>

class TForm;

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

protected:
    virtual void DeclareMembers(TMemberTable &table) = 0;
    void CaptionChanged() override;
    void ColorChanged() override;
    void BoundsChanged() override;

private:
    friend class FormWidget;
    void ApplyGeometry();
    void OnClosed();
    int frameLeft_ = 0, frameTop_ = 0, frameRight_ = 0, frameBottom_ = 0;
    bool awaitingFrame_ = true; // the size was last applied before the window manager framed the window
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the window toolkit. Without a display it says so in one line and ends the process.
    void Initialize();

    // Creates a form into `reference` before the form loads, so that nothing can see it unset;
    // the first form created becomes the main window.
    template <class T>
    void CreateForm(T *&reference)
    {
        T *form = new T(this);
        reference = form;
        if (!mainForm_)
            mainForm_ = form;
        form->Load();
    }

    // Shows the main window and runs the message loop until the main window closes.
    void Run();
    TForm *MainForm() const { return mainForm_; }
    // Captions every message box: the executable's file name.
    AnsiString Title() const { return title_; }
    void Terminate();

private:
    TForm *mainForm_ = nullptr;
    AnsiString title_;
};

extern TApplication *Application;
