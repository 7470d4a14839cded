// The application object: starts the window toolkit, creates the forms and owns them, and runs
// the message loop until the main window closes.
#pragma once

#include "Classes.h"

class TForm;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the window toolkit with the program's own name only, its texts in Russian. Without a
    // display it says so in one line and ends the process. Installs the message box that
    // ShowMessage and the report of an uncaught error show.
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
