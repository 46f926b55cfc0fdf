// Writes the program's icon files for the desktop's icon theme, all from the one drawing of the
// icon in code: a scalable SVG and PNGs from 16 to 256 pixels.
//   render_icons <folder> <application id>   writes <folder>/<size>/apps/<id>.{svg,png}
#include "ui/artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icons <folder> <application id>\n");
        return 2;
    }
    // The arguments are counted before Qt starts, so a wrong call gets the usage line without
    // needing a display platform.
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString id = QString::fromLocal8Bit(argv[2]);

    const QString scalable = folder + "/scalable/apps";
    // mkpath also makes the missing parent folders and accepts a folder that exists, so icons can
    // be rendered again into the same place.
    QDir().mkpath(scalable);
    QSvgGenerator svg;
    svg.setFileName(scalable + "/" + id + ".svg");
    // The size, the view box and the painted rectangle agree, so one unit of the drawing is one
    // pixel at the nominal size.
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("Tarnwick"));
    svg.setDescription(QStringLiteral("The Tarnwick emblem"));
    {
        // The generator writes its file when the painter ends, which the inner block brings about
        // here.
        QPainter painter(&svg);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::artwork::paintLauncherIcon(painter, QRectF(0, 0, 256, 256));
    }

    for (const int side : {16, 32, 48, 64, 128, 256}) {
        // Both %1 marks take the same number: 48 gives "/48x48/apps".
        const QString sized = folder + QStringLiteral("/%1x%1/apps").arg(side);
        QDir().mkpath(sized);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, which would show around the emblem.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            ui::artwork::paintLauncherIcon(painter, QRectF(0, 0, side, side));
        }
        // The format follows from the .png suffix. A folder that could not be made also ends here,
        // as a failed save.
        if (!image.save(sized + "/" + id + ".png")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(sized));
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}
