// Which of the toolkit's display platforms the program runs on.
#pragma once

#include <QPoint>
#include <QRect>

#include <string>

// What the session offers: the platform asked for in QT_QPA_PLATFORM (empty when unset) and
// whether an X display (DISPLAY) and a Wayland display (WAYLAND_DISPLAY) are there.
struct TDisplayOffer {
    std::string requested;
    bool x11 = false;
    bool wayland = false;
};

// The platform to run on; empty leaves the toolkit's own choice (there is no display to pick).
// A Wayland client cannot place its windows, and the program's windows are placed by design:
// wherever an X display is offered, X is used, also over a session-wide request for Wayland.
// With Wayland alone the program runs natively. Any other explicit request (offscreen for
// tests, a kiosk's platform) is kept.
std::string ChooseDisplayPlatform(const TDisplayOffer &offer);

// Reads the offer from the environment and writes the choice back into QT_QPA_PLATFORM.
// Called once, before the toolkit starts.
void SelectDisplayPlatform();

// Where a window whose frame is designed to stand at `frame` goes on a screen whose work area
// (the screen less its panels) is `area`: where the frame lies wholly on it, exactly there;
// otherwise moved, no further than needed, to lie on it. A frame larger than the area keeps its
// top-left corner on the area, so that its caption and first controls can be reached.
QPoint FitOnArea(const QRect &frame, const QRect &area);

// Whether the window manager states the frames it draws (_NET_FRAME_EXTENTS on X). Where it does
// not, the frame the toolkit reports is its own guess from the window manager's parent window,
// which may hold a shadow as well. Off X the toolkit's frames are its own and count as stated.
bool WindowManagerStatesFrames();

// Calls `stated` with the X window whose frame extents the window manager has just stated or
// changed (_NET_FRAME_EXTENTS), after the toolkit has taken the change in. The toolkit only notes
// such a change: a window manager that frames a window without moving it (kwin keeps the client
// where it asked to be) sends nothing else, and under load the extents can come after the first
// paint. Once per process; off X it never calls.
void WatchFrameExtents(void (*stated)(unsigned long window));
