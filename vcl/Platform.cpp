#include "Platform.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>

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
