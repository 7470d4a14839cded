// A key held down must not run through boxes and buttons: they act on a key's press, not on the
// presses its auto-repeat sends after it.
#include "vcl/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestForm.h"
#include "common/TestSupport.h"

namespace {

// Where a key event goes: the widget that has the focus, as the window system sends it. A box
// that has just opened is made the active window first, as the window manager does.
QWidget *KeyTarget()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && QApplication::activeWindow() != modal)
        QApplication::setActiveWindow(modal);
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus : QApplication::activeWindow();
}

struct AfterHold {
    bool done = false;   // every event of the hold was delivered
    QString openBox;     // the text of the box open right after the release, or empty
    std::vector<QString> boxes; // every box that came, in order
};

// Holds a key as a keyboard does: its press, `repeats` auto-repeated presses, its release, one event
// per turn of the event loop, each to where the focus is then. Notes what is open after the release,
// then answers every box with its OK button, so that the test goes on.
AfterHold HoldKey(Qt::Key key, const QString &text, int repeats)
{
    AfterHold seen;
    int sent = 0;
    QObject delivered; // gets a posted event after the release: all before it has been delivered
    struct Marker : QObject {
        std::function<void()> reached;
        bool event(QEvent *e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            reached();
            return true;
        }
    } marker;
    marker.reached = [&] {
        seen.done = true;
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            seen.openBox = box->text();
    };
    QMessageBox *lastBox = nullptr;
    QTimer pace;
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box != lastBox) {
            lastBox = box;
            seen.boxes.push_back(box->text());
        }
        if (seen.done) {
            if (box)
                box->button(QMessageBox::Ok)->click();
            return;
        }
        QWidget *to = KeyTarget();
        if (!to)
            return;
        if (sent <= repeats)
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, sent > 0));
        else if (sent == repeats + 1)
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text, false));
        else if (sent == repeats + 2)
            QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
        ++sent;
    });
    pace.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.done && !QApplication::activeModalWidget(); }, 10000))
        << "the hold did not come to an end";
    pace.stop();
    return seen;
}

class HeldKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TTestForm>(nullptr, std::string(VCL_FIXTURES) + "/TTestForm.json");
        form->Load();
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        // Button1 is the finish: a box saying the results could not be saved, then the summary,
        // then the exit button, Button2, in its place with the focus.
        form->inEveryHandler = [this] {
            ShowModalBox(TBoxIcon::Error, "geotest", "Не удалось сохранить результаты", TFrameMargins());
            ShowModalBox(TBoxIcon::None, "geotest", "Итог", TFrameMargins());
            form->Button1->Hide();
            form->Button2->Show();
            form->Button2->Widget()->setFocus(Qt::OtherFocusReason);
        };
        form->Button2->OnClick = [this](TObject *) { ++exits; };
        form->Button1->Widget()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(form->Button1->Widget()->hasFocus());
    }
    std::unique_ptr<TTestForm> form;
    int exits = 0;
};

} // namespace

// Holding the key that pressed the finish: its repeats reach the first box, which stays open, and
// nothing after it is answered or pressed.
TEST_F(HeldKeys, AHeldKeyPressesTheButtonOnceAndLeavesTheBoxItOpenedOpen)
{
    const struct {
        const char *what;
        Qt::Key key;
        const char *text;
    } keys[] = {
        {"Enter", Qt::Key_Return, "\r"},
        {"Enter of the keypad", Qt::Key_Enter, "\r"},
        {"Space", Qt::Key_Space, " "}, // presses on its release: the box comes after the hold
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.what);
        SetUp();
        const AfterHold seen = HoldKey(k.key, QString::fromLatin1(k.text), 40);
        EXPECT_TRUE(seen.done);
        EXPECT_EQ(seen.openBox, QString::fromUtf8("Не удалось сохранить результаты"));
        EXPECT_EQ(form->clicks, 1);
        EXPECT_EQ(exits, 0) << "the held key pressed the exit button";
    }
}

// A key already held when a box appears (a box that a clock tick or a save opened): its repeats
// answer nothing, Escape's included; a fresh press does.
TEST_F(HeldKeys, TheRepeatsOfAKeyHeldBeforeABoxAppearedAnswerNothing)
{
    const struct {
        const char *what;
        Qt::Key key;
        const char *text;
    } keys[] = {
        {"Enter", Qt::Key_Return, "\r"},
        {"Escape", Qt::Key_Escape, "\x1b"},
        {"Space", Qt::Key_Space, " "},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.what);
        bool stillOpen = false, closedByPress = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return; // the test fails on stillOpen
            QWidget *to = KeyTarget();
            EXPECT_EQ(to, box->button(QMessageBox::Ok)) << "the box's button has no focus: the keys would miss it";
            for (int i = 0; i < 30; ++i) {
                QKeyEvent repeat(QEvent::KeyPress, k.key, Qt::NoModifier, QString::fromLatin1(k.text), true);
                QApplication::sendEvent(to, &repeat);
                QKeyEvent release(QEvent::KeyRelease, k.key, Qt::NoModifier, QString::fromLatin1(k.text), true);
                QApplication::sendEvent(to, &release);
            }
            QKeyEvent lastRelease(QEvent::KeyRelease, k.key, Qt::NoModifier, QString::fromLatin1(k.text), false);
            QApplication::sendEvent(to, &lastRelease);
            stillOpen = box->isVisible();
            // The next press of the key is the pupil's answer.
            if (stillOpen) {
                QTest::keyClick(KeyTarget(), k.key);
                closedByPress = !box->isVisible();
                if (box->isVisible())
                    box->button(QMessageBox::Ok)->click();
            }
        });
        ShowModalBox(TBoxIcon::None, "geotest", "Задача решена верно", TFrameMargins());
        EXPECT_TRUE(stillOpen) << "the repeats closed the box";
        EXPECT_TRUE(closedByPress) << "a fresh press did not answer the box";
    }
}

// On a focused button alone: the press clicks, the repeats after it do not.
TEST_F(HeldKeys, AFocusedButtonClicksOnThePressOfEnterNotOnItsRepeats)
{
    form->inEveryHandler = nullptr;
    QWidget *button = form->Button1->Widget();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        const int before = form->clicks;
        QTest::sendKeyEvent(QTest::Press, button, key, QStringLiteral("\r"), Qt::NoModifier);
        for (int i = 0; i < 20; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(button, &repeat);
        }
        QTest::sendKeyEvent(QTest::Release, button, key, QStringLiteral("\r"), Qt::NoModifier);
        EXPECT_EQ(form->clicks, before + 1) << "key " << key;
    }
}
