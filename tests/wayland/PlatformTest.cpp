// The display platform the program picks from what the session offers.
#include "vcl/Platform.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One row of the choice table: what the session offers, and the platform string expected back. The
// strings are compared whole, so a list that is kept has to come back with all its entries.
struct Case {
    const char *what;
    TDisplayOffer offer;
    std::string chosen;
};

// The offer's members are, in order, the platform already requested, whether X is offered and
// whether Wayland is. A request that starts with Wayland gives way only where X is offered too:
// "wayland;xcb" with both becomes "xcb", while "wayland" with Wayland alone stays. Other requests
// come back unchanged, even "xcb" where no X is offered.
const Case cases[] = {
    {"X alone", {"", true, false}, "xcb"},
    {"X and Wayland: X, so that windows stand where designed", {"", true, true}, "xcb"},
    {"Wayland alone: natively", {"", false, true}, "wayland"},
    {"no display: the toolkit's own choice and its report", {"", false, false}, ""},
    {"a session-wide Wayland request where X is offered too", {"wayland", true, true}, "xcb"},
    {"a Wayland request with its variant name", {"wayland-egl", true, true}, "xcb"},
    {"a list that puts Wayland first", {"wayland;xcb", true, true}, "xcb"},
    {"a Wayland request with Wayland alone is kept", {"wayland", false, true}, "wayland"},
    {"a list that puts X first is kept", {"xcb;wayland", true, true}, "xcb;wayland"},
    {"offscreen, as the window tests ask, is kept", {"offscreen", true, true}, "offscreen"},
    {"offscreen without any display is kept", {"offscreen", false, false}, "offscreen"},
    {"X asked for under Wayland alone is kept", {"xcb", false, true}, "xcb"},
};

TEST(DisplayPlatform, ChoiceForEachOffer)
{
    for (const Case &c : cases)
        EXPECT_EQ(ChooseDisplayPlatform(c.offer), c.chosen) << c.what;
}

// The choice reaches the toolkit through the environment it reads at start-up.
TEST(DisplayPlatform, WrittenIntoTheEnvironment)
{
    // Null and the empty string are different inputs here: null removes the variable, "" sets it
    // to nothing, which for DISPLAY has to count as no X at all.
    struct EnvCase {
        const char *what;
        const char *display, *wayland, *requested; // nullptr: unset
        const char *expected;                      // nullptr: left unset
    };
    const EnvCase envCases[] = {
        {"both displays", ":1", "wayland-1", nullptr, "xcb"},
        {"Wayland alone", nullptr, "wayland-1", nullptr, "wayland"},
        {"an empty DISPLAY counts as none", "", "wayland-1", nullptr, "wayland"},
        {"Wayland requested with both", ":1", "wayland-1", "wayland", "xcb"},
        {"no display", nullptr, nullptr, nullptr, nullptr},
    };
    // The order has to match that of the values array in the loop below, since both are walked
    // with one index.
    const char *names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    // An empty optional records that the variable was unset, which an empty byte array could not
    // tell from one set to nothing.
    std::optional<QByteArray> saved[3];
    for (int i = 0; i < 3; ++i)
        if (qEnvironmentVariableIsSet(names[i]))
            saved[i] = qgetenv(names[i]);
    for (const EnvCase &c : envCases) {
        const char *values[] = {c.display, c.wayland, c.requested};
        // All three are written or removed for each case, because the call under test writes its
        // answer into the same variable it reads the request from. Without this, the "xcb" of the
        // first case would be the second one's request.
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                qputenv(names[i], values[i]);
            else
                qunsetenv(names[i]);
        }
        SelectDisplayPlatform();
        // An unset variable also reads as empty, so the case that expects none asks whether it is
        // set instead of comparing text.
        if (c.expected)
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.expected)) << c.what;
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) << c.what;
    }
    // Reached even when a case fails, since EXPECT records the failure and goes on.
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            qputenv(names[i], *saved[i]);
        else
            qunsetenv(names[i]);
    }
}

// The clock's label, drawn anew every second, goes to the X server through the connection: drawn
// through shared memory, each redraw would first wait for the server to be done with the last.
// A session that says how it wants windows sent keeps its say.
TEST(DisplayPlatform, WindowsGoThroughTheConnectionUnlessTheSessionSaysOtherwise)
{
    const char *name = "QT_XCB_NO_MITSHM";
    std::optional<QByteArray> saved;
    if (qEnvironmentVariableIsSet(name))
        saved = qgetenv(name);
    qunsetenv(name);
    SelectDisplayPlatform();
    EXPECT_EQ(qgetenv(name), QByteArray("1"));
    // Set but empty still counts as the session's say.
    qputenv(name, "");
    SelectDisplayPlatform();
    // Needed beside the comparison below, which a removed variable would pass as well.
    EXPECT_TRUE(qEnvironmentVariableIsSet(name));
    EXPECT_EQ(qgetenv(name), QByteArray());
    if (saved)
        qputenv(name, *saved);
    else
        qunsetenv(name);
}

// A window's frame on a work area: where it fits, its designed place; otherwise moved just
// enough, its size kept.
TEST(WindowPlace, FitsOnTheWorkArea)
{
    // The expected result is only a top-left corner, as the frame's size is never to change.
    struct PlaceCase {
        const char *what;
        QRect frame, area;
        QPoint at;
    };
    const QRect netbook(0, 0, 1024, 600), large(0, 0, 1280, 1024);
    // The furthest corner that fits is the area's far edge less the frame's size: on the netbook
    // 1024 - 940 = 84 and 600 - 520 = 80. For the oversized frame that gives 1024 - 1100 = -76, so
    // the near edge has to win and the corner lands on 0.
    const PlaceCase placeCases[] = {
        {"fits: stays exactly", {264, 162, 940, 520}, large, {264, 162}},
        {"fits to the pixel at both far edges", {84, 80, 940, 520}, netbook, {84, 80}},
        {"the test window on a netbook: up and left just enough", {264, 162, 940, 520}, netbook, {84, 80}},
        {"the registration window on a netbook: only up", {264, 186, 720, 506}, netbook, {264, 94}},
        {"one pixel over the right edge", {85, 80, 940, 520}, netbook, {84, 80}},
        {"one pixel over the bottom edge", {84, 81, 940, 520}, netbook, {84, 80}},
        {"off the near edges: pulled back onto the area", {-30, -5, 300, 200}, netbook, {0, 0}},
        {"a panel along the top: below it", {264, 10, 720, 27}, QRect(0, 32, 1024, 568), {264, 32}},
        {"a panel along the bottom: above it", {264, 162, 940, 520}, QRect(0, 0, 1024, 560), {84, 40}},
        {"a panel along the left on a second screen", {1300, 100, 400, 300}, QRect(1330, 0, 800, 600), {1330, 100}},
        {"larger than the area: its top-left corner on it", {264, 162, 1100, 700}, netbook, {0, 0}},
        {"no area known: left as designed", {264, 162, 940, 520}, QRect(), {264, 162}},
    };
    for (const PlaceCase &c : placeCases)
        EXPECT_EQ(FitOnArea(c.frame, c.area), c.at) << c.what;
}

} // namespace
