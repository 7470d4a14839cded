#include "Platform.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <QGuiApplication>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::string ChooseDisplayPlatform(const TDisplayOffer &offer)
{
    // The toolkit takes a list ("wayland;xcb"): its first entry is what is asked for.
    const std::string first = offer.requested.substr(0, offer.requested.find(';'));
    const bool asksWayland = first.rfind("wayland", 0) == 0;
    if (!offer.requested.empty() && !(asksWayland && offer.x11))
        return offer.requested;
    if (offer.x11)
        return "xcb";
    if (offer.wayland)
        return "wayland";
    return {};
}

void SelectDisplayPlatform()
{
    TDisplayOffer offer;
    offer.requested = qgetenv("QT_QPA_PLATFORM").trimmed().toStdString();
    offer.x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    offer.wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const std::string chosen = ChooseDisplayPlatform(offer);
    if (!chosen.empty())
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(chosen));
    // Windows are sent to the X server through the connection, not shared memory: a region drawn
    // anew while the server may still be reading it from shared memory costs a round trip first,
    // and the clock redraws its label every second all test long. The pixels are the same.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

QPoint FitOnArea(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame.topLeft();
    const auto fit = [](int at, int size, int first, int room) {
        // Pulled back far enough for the far edge, then forward for the near one, which wins.
        return std::max(first, std::min(at, first + room - size));
    };
    return {fit(frame.left(), frame.width(), area.left(), area.width()),
            fit(frame.top(), frame.height(), area.top(), area.height())};
}

namespace {

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

bool WindowManagerStatesFrames()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    if (supported == XCB_ATOM_NONE || extents == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The list is short (tens of atoms); 4096 of them is more than any window manager names.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool stated = false;
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        stated = std::find(atoms, atoms + count, extents) != atoms + count;
    }
    std::free(reply);
    return stated;
}

namespace {

class FrameExtentsFilter : public QAbstractNativeEventFilter {
public:
    FrameExtentsFilter(xcb_atom_t extents, void (*stated)(unsigned long)) : extents_(extents), stated_(stated) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
        if (notify->atom != extents_)
            return false;
        // The toolkit marks its margins stale only after this filter; the form looks afterwards.
        const unsigned long window = notify->window;
        QTimer::singleShot(0, qApp, [stated = stated_, window] { stated(window); });
        return false;
    }

private:
    xcb_atom_t extents_;
    void (*stated_)(unsigned long);
};

} // namespace

void WatchFrameExtents(void (*stated)(unsigned long window))
{
    static FrameExtentsFilter *filter = nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (filter || !connection)
        return;
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE)
        return;
    filter = new FrameExtentsFilter(extents, stated);
    qApp->installNativeEventFilter(filter);
}
