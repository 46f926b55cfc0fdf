#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

/**
 * Where a window goes on the screen: wholly inside the screen's available area (the desktop's
 * panels left free), however it was placed or kept, so that no button is out of reach.
 */
namespace ui {

/** A title bar and borders as most window managers draw them, until the real ones are known. */
inline constexpr QMargins kUsualFrame(8, 32, 8, 8);

/**
 * `area` (a window's client area) moved, and shrunk to no less than `least`, so that with its
 * `frame` (the window manager's border and title bar) it lies inside `available`.
 */
QRect fittedInside(QRect area, const QRect& available, const QSize& least, const QMargins& frame);

/** The window moved (and shrunk where it must) inside the available area of its screen. */
void keepInsideScreen(QWidget& window);
/** A window shown for the first time, never placed: centred on its screen, inside it. */
void centreInsideScreen(QWidget& window);

} // namespace ui
