#pragma once

#include <QIcon>
#include <QPixmap>

/** Tarnwick's own artwork, drawn in code. */
namespace ui::artwork {

QPixmap mainPicture();  ///< 350 by 300, the launcher's and installer's picture
QPixmap aboutPicture(); ///< 200 by 171
QPixmap titleBanner(int width, int height);
QPixmap chickenPicture(int width, int height, int variant);
QIcon launcherIcon();
QIcon runGlyph();
QIcon folderGlyph();
QIcon nextGlyph();
QIcon backGlyph();
QIcon okGlyph();
QIcon cancelGlyph();
QIcon warningGlyph(); ///< a yellow triangle with "!": something the user should know

} // namespace ui::artwork
