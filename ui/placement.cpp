#include "placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

QRect fittedInside(QRect area, const QRect& available, const QSize& least, const QMargins& frame) {
    const QRect inner = available.marginsRemoved(frame);
    area.setSize(area.size().boundedTo(inner.size()).expandedTo(least));
    area.moveLeft(std::max(inner.left(), std::min(area.left(), inner.right() + 1 - area.width())));
    area.moveTop(std::max(inner.top(), std::min(area.top(), inner.bottom() + 1 - area.height())));
    return area;
}

namespace {
const QScreen* screenOf(const QWidget& window) {
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}
} // namespace

void centreInsideScreen(QWidget& window) {
    const QScreen* screen = screenOf(window);
    if (!screen) return;
    QRect client = window.geometry();
    client.moveCenter(screen->availableGeometry().center());
    window.setGeometry(
        fittedInside(client, screen->availableGeometry(), window.minimumSizeHint(), kUsualFrame));
}

void keepInsideScreen(QWidget& window) {
    const QScreen* screen = screenOf(window);
    if (!screen) return;
    const QRect client = window.geometry(), outer = window.frameGeometry();
    const QMargins frame =
        outer == client
            ? kUsualFrame
            : QMargins(client.left() - outer.left(), client.top() - outer.top(),
                       outer.right() - client.right(), outer.bottom() - client.bottom());
    const QRect fitted =
        fittedInside(client, screen->availableGeometry(), window.minimumSizeHint(), frame);
    if (fitted != client) window.setGeometry(fitted);
}

} // namespace ui
