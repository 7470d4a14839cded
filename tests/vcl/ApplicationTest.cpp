// The application keeps the forms it creates: the first one is the main window, whose closing
// alone ends the message loop.
#include "vcl/Application.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "TestForm.h"


TEST(Application, ClosingAnotherWindowHidesItAndClosingTheMainOneEndsTheLoop)
{
    // The toolkit's own rule would end the loop with the last window shown, whoever closed it.
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    TApplication app;
    TKeptForm *main = nullptr, *other = nullptr;
    app.CreateForm(main);
    app.CreateForm(other);
    ASSERT_EQ(app.MainForm(), main);
    other->Show();

    // Each step comes from the loop, after the one before has been handled; a loop that ended
    // too early leaves the later steps undone. The bound ends a loop nothing else ended.
    QObject steps;
    bool otherHidden = false, mainStillShown = false, loopRanOn = false, bounded = false;
    QTimer::singleShot(0, &steps, [&] {
        other->Close();
        otherHidden = !other->Visible() && !other->Widget()->isVisible();
        mainStillShown = main->Visible();
        QTimer::singleShot(0, &steps, [&] {
            loopRanOn = true;
            main->Close();
        });
    });
    QTimer::singleShot(10000, &steps, [&] {
        bounded = true;
        QCoreApplication::quit();
    });
    app.Run();
    QApplication::setQuitOnLastWindowClosed(quitOnLast);

    EXPECT_TRUE(otherHidden);
    EXPECT_TRUE(mainStillShown);
    EXPECT_TRUE(loopRanOn) << "closing a window other than the main one ended the loop";
    EXPECT_FALSE(bounded) << "closing the main window did not end the loop";
    EXPECT_FALSE(main->Visible());
}
