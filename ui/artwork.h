#pragma once

#include <QIcon>
#include <QPixmap>

#include <functional>

class QLabel;
class QPainter;

/**
 * Tarnwick's own artwork, drawn in code. Pictures take the device pixel ratio they are drawn
 * for and keep their size in the window's units; icons are drawn afresh at every size asked.
 */
namespace ui::artwork {

QPixmap mainPicture(qreal ratio = 1);  ///< 350 by 300, the launcher's and installer's picture
QPixmap aboutPicture(qreal ratio = 1); ///< 200 by 171
QPixmap titleBanner(int width, int height, qreal ratio = 1);
QPixmap chickenPicture(int width, int height, int variant, qreal ratio = 1);

/**
 * Shows a picture in a label, drawn for the pixel ratio of the screen the label is on, and
 * drawn again when the label moves to a screen of another ratio.
 */
void showPicture(QLabel* label, std::function<QPixmap(qreal ratio)> draw);

QIcon launcherIcon();
/** Draws the program's icon into `box`: the drawing behind launcherIcon and the icon files. */
void paintLauncherIcon(QPainter& painter, const QRectF& box);
QIcon runGlyph();
QIcon folderGlyph();
QIcon nextGlyph();
QIcon backGlyph();
QIcon okGlyph();
QIcon cancelGlyph();
QIcon warningGlyph(); ///< a yellow triangle with "!": something the user should know

} // namespace ui::artwork
