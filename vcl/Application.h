// The application object: starts the window toolkit, creates the forms and owns them, and runs
// the message loop until the main window closes.
#pragma once

#include "Forms.h"

class TApplication : public TComponent, public TFormKeeper {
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
    TForm *MainForm() const override { return mainForm_; }
    // Captions every message box: the executable's file name.
    AnsiString Title() const { return title_; }
    void Terminate();

private:
    // Once every shown window has been painted, what still waits in any of them is measured, and
    // the controls not yet made are readied from the pupil's first key or click on.
    void AllFormsPainted() override;
    // The main window's closing ends the message loop; any other window only hides.
    void MainFormClosed() override;
    TForm *mainForm_ = nullptr;
    AnsiString title_;
};

extern TApplication *Application;
