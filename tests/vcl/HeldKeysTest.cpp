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
    bool done = false; // every event of the hold was delivered
    QString openBox;   // the text of the box open right after the release, or empty
};

// How the window system sends the repeats of a held key: flagged as repeats, or (X11 under load,
// when the toolkit misses the pair) each as an unflagged release and press at one instant.
enum class Repeats { Flagged, UnflaggedPairs };

struct KeyStroke {
    QEvent::Type type;
    bool autoRepeat;
    quint64 time;
};

// The events of a key held down: its press, `repeats` repeats 33 ms apart after a first delay, its release.
std::vector<KeyStroke> HeldKeyEvents(int repeats, Repeats how)
{
    quint64 time = 50000;
    std::vector<KeyStroke> events{{QEvent::KeyPress, false, time}};
    time += 660;
    for (int i = 0; i < repeats; ++i, time += 33) {
        if (how == Repeats::Flagged) {
            events.push_back({QEvent::KeyPress, true, time});
        } else {
            events.push_back({QEvent::KeyRelease, false, time});
            events.push_back({QEvent::KeyPress, false, time});
        }
    }
    events.push_back({QEvent::KeyRelease, false, time + 20});
    return events;
}

QKeyEvent *MakeKeyEvent(const KeyStroke &stroke, Qt::Key key, const QString &text)
{
    auto *event = new QKeyEvent(stroke.type, key, Qt::NoModifier, text, stroke.autoRepeat);
    event->setTimestamp(stroke.time);
    return event;
}

// Holds a key as a keyboard does, one event per turn of the event loop, each to where the focus is
// then. Notes what is open after the release, then answers every box with its OK button, so that
// the test goes on.
AfterHold HoldKey(Qt::Key key, const QString &text, const std::vector<KeyStroke> &events)
{
    AfterHold seen;
    size_t sent = 0;
    // Gets a posted event after the release: all before it has been delivered.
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
    QTimer pace;
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (seen.done) {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Ok)->click();
            return;
        }
        QWidget *to = KeyTarget();
        if (!to)
            return;
        if (sent < events.size())
            QCoreApplication::postEvent(to, MakeKeyEvent(events[sent], key, text));
        else if (sent == events.size())
            QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
        ++sent;
    });
    pace.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.done && !QApplication::activeModalWidget(); }, 10000))
        << "the hold did not come to an end";
    pace.stop();
    return seen;
}

// A key to hold, as the cases below name it.
struct HeldKey {
    const char *what;
    Qt::Key key;
    const char *text;
    Repeats repeats;
};
const HeldKey kEnter = {"Enter", Qt::Key_Return, "\r", Repeats::Flagged};
const HeldKey kEnterUnflagged = {"Enter, its repeats unflagged pairs", Qt::Key_Return, "\r", Repeats::UnflaggedPairs};
const HeldKey kSpace = {"Space", Qt::Key_Space, " ", Repeats::Flagged};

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
    const HeldKey keys[] = {
        kEnter,
        kEnterUnflagged,
        {"Enter of the keypad", Qt::Key_Enter, "\r", Repeats::Flagged},
        kSpace, // presses on its release: the box comes after the hold
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.what);
        SetUp();
        const AfterHold seen = HoldKey(k.key, QString::fromLatin1(k.text), HeldKeyEvents(40, k.repeats));
        EXPECT_TRUE(seen.done);
        EXPECT_EQ(seen.openBox, QString::fromUtf8("Не удалось сохранить результаты"));
        EXPECT_EQ(form->clicks, 1);
        EXPECT_EQ(exits, 0) << "the held key pressed the exit button";
    }
}

// A key already held when a box appears (a box that a clock tick or a save opened): its repeats
// and its release answer nothing, Escape's included; the next press does.
TEST_F(HeldKeys, TheRepeatsOfAKeyHeldBeforeABoxAppearedAnswerNothing)
{
    const HeldKey keys[] = {
        kEnter,
        kEnterUnflagged,
        {"Escape", Qt::Key_Escape, "\x1b", Repeats::Flagged},
        {"Escape, its repeats unflagged pairs", Qt::Key_Escape, "\x1b", Repeats::UnflaggedPairs},
        kSpace,
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.what);
        const QString text = QString::fromLatin1(k.text);
        bool stillOpen = false, closedByPress = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return; // the test fails on stillOpen
            QWidget *to = KeyTarget();
            EXPECT_EQ(to, box->button(QMessageBox::Ok)) << "the box's button has no focus: the keys would miss it";
            std::vector<KeyStroke> events = HeldKeyEvents(30, k.repeats);
            events.erase(events.begin()); // pressed before the box appeared
            for (const KeyStroke &stroke : events) {
                std::unique_ptr<QKeyEvent> event(MakeKeyEvent(stroke, k.key, text));
                QApplication::sendEvent(to, event.get());
            }
            stillOpen = box->isVisible();
            // The next press of the key, a moment after its release, is the pupil's answer.
            if (stillOpen) {
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    std::unique_ptr<QKeyEvent> event(MakeKeyEvent({type, false, events.back().time + 150}, k.key, text));
                    QApplication::sendEvent(to, event.get());
                }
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

// On a focused button alone: the press of Enter clicks, the repeats after it do not.
TEST_F(HeldKeys, AFocusedButtonClicksOnThePressOfEnterNotOnItsRepeats)
{
    form->inEveryHandler = nullptr;
    QWidget *button = form->Button1->Widget();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        for (const Repeats how : {Repeats::Flagged, Repeats::UnflaggedPairs}) {
            const int before = form->clicks;
            for (const KeyStroke &stroke : HeldKeyEvents(20, how)) {
                std::unique_ptr<QKeyEvent> event(MakeKeyEvent(stroke, key, QStringLiteral("\r")));
                QApplication::sendEvent(button, event.get());
            }
            EXPECT_EQ(form->clicks, before + 1) << "key " << key << (how == Repeats::Flagged ? ", flagged" : ", unflagged pairs");
        }
}
