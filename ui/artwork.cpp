/*
 * Paints pictures and icons in code. A picture starts as a gradient background made for a given
 * pixel ratio, and emblem, title or shapes go on top in window units, so layout numbers stay the
 * same whatever the ratio. Icons are engines behind QIcon: one kind runs a stored drawing function
 * for the size asked, the other fetches an icon from the application's style when first needed and
 * forwards to it. A label gets its picture through an event filter, which draws it on show or
 * paint and again when the ratio changes. QPixmap and the style both need the application object
 * to exist first.
 */
#include "artwork.h"

#include <QApplication>

#include <QEvent>
#include <QIconEngine>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOption>
#include <functional>

namespace ui::artwork {

namespace {

const QColor kRust(150, 62, 20);
const QColor kEmber(235, 140, 40);
const QColor kIron(38, 34, 30);

// The Tarnwick emblem: a ring with a crossed pair of bolts, centred in `box`.
void paintEmblem(QPainter& p, const QRectF& box) {
    const QPointF c = box.center();
    // Half the shorter side, so the emblem stays round and inside an oblong box. The sizes below
    // are fractions of it: the ring's radius 0.92 plus half its 0.08 outline reaches 0.96 of r,
    // just short of the edge.
    const qreal r = std::min(box.width(), box.height()) / 2;
    QRadialGradient glow(c, r);
    glow.setColorAt(0, kEmber);
    glow.setColorAt(0.7, kRust);
    glow.setColorAt(1, kIron);
    p.setPen(QPen(QColor(20, 16, 12), r * 0.08));
    p.setBrush(glow);
    p.drawEllipse(c, r * 0.92, r * 0.92);
    p.setBrush(kIron);
    p.drawEllipse(c, r * 0.55, r * 0.55);
    // The bolt is outlined around the origin, not around c, so that rotate() turns it about its
    // own middle. It tapers from 0.24 r at the head to 0.1 r at the foot.
    QPainterPath bolt;
    bolt.moveTo(-r * 0.12, -r * 0.8);
    bolt.lineTo(r * 0.12, -r * 0.8);
    bolt.lineTo(r * 0.05, r * 0.8);
    bolt.lineTo(-r * 0.05, r * 0.8);
    bolt.closeSubpath();
    p.setBrush(QColor(230, 215, 190));
    p.setPen(QPen(QColor(20, 16, 12), r * 0.02));
    for (qreal angle : {35.0, -35.0}) {
        // Each bolt needs a fresh transform: without restore() the second would be moved by c
        // twice and turned by 35 - 35 = 0 degrees.
        p.save();
        p.translate(c);
        p.rotate(angle);
        p.drawPath(bolt);
        p.restore();
    }
}

// A picture's background, `width` by `height` in the window's units, drawn at `ratio`.
QPixmap canvas(int width, int height, qreal ratio) {
    // The pixmap holds device pixels while painters on it work in window units: 350 by 300 at
    // ratio 1.5 gives 525 by 450 pixels, still addressed as 350 by 300. The ratio must be set
    // before a painter is opened, as the painter takes its scale from it.
    QPixmap pixmap(qRound(width * ratio), qRound(height * ratio));
    pixmap.setDevicePixelRatio(ratio);
    QPainter p(&pixmap);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(60, 24, 8));
    sky.setColorAt(0.6, QColor(25, 12, 6));
    sky.setColorAt(1, QColor(8, 6, 4));
    p.fillRect(QRectF(0, 0, width, height), sky);
    return pixmap;
}

// Draws the text twice, centred: first a translucent black copy 2 units right and down as a
// shadow, then the coloured one over it. The text is neither wrapped nor shrunk, so the caller
// picks a pixelSize that fits the area. The painter keeps the font and pen set here.
void paintTitle(QPainter& p, const QRect& area, const QString& text, int pixelSize,
                const QColor& colour) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::PercentageSpacing, 110);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 180));
    p.drawText(area.translated(2, 2), Qt::AlignCenter, text);
    p.setPen(colour);
    p.drawText(area, Qt::AlignCenter, text);
}

using Drawing = std::function<void(QPainter&, const QRectF&)>;

/** An icon drawn at whatever size and pixel ratio it is asked for, so it is never scaled. */
class DrawnIconEngine final : public QIconEngine {
  public:
    // The drawing must not be empty, and it is run anew for each pixmap, so it should give the
    // same result every time and keep nothing it refers to by reference beyond its life.
    explicit DrawnIconEngine(Drawing draw) : draw_(std::move(draw)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // A 16 by 16 rect on a ratio 2 device asks for a 32 by 32 pixmap marked with ratio 2,
        // which then fills the rect pixel for pixel.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pixmap(size);
        pixmap.setDevicePixelRatio(scale);
        // A new QPixmap has undefined contents, so it is cleared before a drawing that covers only
        // part of it.
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the style or
            // returned. The drawing gets its box in window units, always starting at (0, 0): 32
            // pixels at scale 2 make a box of 16.
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            draw_(p, QRectF(QPointF(0, 0), QSizeF(size) / scale));
        }
        if (mode == QIcon::Disabled) {
            // The style makes the grayed look from the finished pixmap and takes its colours from
            // the option's palette. The other modes return the drawing as it is.
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // Any size can be drawn; this list only answers callers who ask the icon which sizes it
        // has, since the base class would report none.
        QList<QSize> sizes;
        for (int side : {16, 24, 32, 48, 64, 128, 256})
            sizes << QSize(side, side);
        return sizes;
    }
    QIconEngine* clone() const override { return new DrawnIconEngine(draw_); }

  private:
    Drawing draw_;
};

QIcon drawnIcon(Drawing draw) {
    // QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

/**
 * One of the style's own icons, looked up the first time it is drawn: the style reads its
 * icons from files, which a window not yet shown has no need of.
 */
class StyleIconEngine final : public QIconEngine {
  public:
    explicit StyleIconEngine(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The size comes in device pixels, but QIcon::pixmap() with a ratio wants window units and
        // multiplies again: 48 at scale 1.5 is asked for as 32 at 1.5.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // The copy takes along an icon already looked up, so a clone does not ask the style again.
    QIconEngine* clone() const override { return new StyleIconEngine(*this); }

  private:
    const QIcon& icon() {
        // A flag rather than a test for a null icon, so that a style without this icon is asked
        // only once. The icon found is then kept for the engine's life.
        if (!looked_) {
            icon_ = QApplication::style()->standardIcon(which_);
            looked_ = true;
        }
        return icon_;
    }
    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool looked_ = false;
};

QIcon styleIcon(QStyle::StandardPixmap which) {
    return QIcon(new StyleIconEngine(which));
}

/** Keeps a label's picture drawn for the pixel ratio of the screen it is on. */
class PictureKeeper final : public QObject {
  public:
    // Drawn when first shown or painted: a window not yet shown has its picture drawn then.
    PictureKeeper(QLabel* label, std::function<QPixmap(qreal)> draw)
        : QObject(label), label_(label), draw_(std::move(draw)) {
        label->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Show || type == QEvent::ScreenChangeInternal || type == QEvent::Paint)
            redraw();
        // The event is not consumed: the label still handles it, and by then it has its new
        // picture.
        return false;
    }

  private:
    void redraw() {
        const qreal ratio = label_->devicePixelRatioF();
        // This test also ends the repainting: setPixmap() during a paint asks for another paint,
        // which finds the ratio matching and does nothing. So draw_ must return a non-null pixmap
        // whose device pixel ratio is the one it was given.
        if (label_->pixmap().isNull() || !qFuzzyCompare(label_->pixmap().devicePixelRatio(), ratio))
            label_->setPixmap(draw_(ratio));
    }
    QLabel* label_;
    std::function<QPixmap(qreal)> draw_;
};

} // namespace

void showPicture(QLabel* label, std::function<QPixmap(qreal ratio)> draw) {
    // The keeper is a child of the label and is deleted with it. Call this once for a label, as a
    // second call adds another keeper and does not replace the first.
    new PictureKeeper(label, std::move(draw));
}

QPixmap mainPicture(qreal ratio) {
    QPixmap pixmap = canvas(350, 300, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintEmblem(p, QRectF(95, 20, 160, 160));
    paintTitle(p, QRect(0, 190, 350, 50), QStringLiteral("TARNWICK"), 40, kEmber);
    paintTitle(p, QRect(0, 240, 350, 30), QStringLiteral("for Quake II multiplayer"), 16,
               QColor(220, 200, 170));
    return pixmap;
}

QPixmap aboutPicture(qreal ratio) {
    QPixmap pixmap = canvas(200, 171, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintEmblem(p, QRectF(50, 10, 100, 100));
    paintTitle(p, QRect(0, 118, 200, 40), QStringLiteral("TARNWICK"), 26, kEmber);
    return pixmap;
}

QPixmap titleBanner(int width, int height, qreal ratio) {
    QPixmap pixmap = canvas(width, height, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 4 units above and below. With 400 by 40 the emblems are 32 wide, the text gets 400 -
    // 2 * 44 = 312, and its size is the smaller of 40 * 11 / 20 = 22 and 312 / 7 = 44, so 22. In a
    // narrow banner the width decides; 10 is the floor.
    const int emblem = height - 8;
    paintEmblem(p, QRectF(6, 4, emblem, emblem));
    paintEmblem(p, QRectF(width - emblem - 6, 4, emblem, emblem));
    const int textWidth = width - 2 * (emblem + 12);
    paintTitle(p, QRect(emblem + 12, 0, textWidth, height), QStringLiteral("TARNWICK"),
               std::max(10, std::min(height * 11 / 20, textWidth / 7)), kEmber);
    return pixmap;
}

QPixmap chickenPicture(int width, int height, int variant, qreal ratio) {
    QPixmap pixmap = canvas(width, height, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything scales with s, so the figure keeps its shape. In a 100 by 100 picture s is 80 and
    // the centre is (50, 54), moved down to make room for the head: the comb's top is then at 2
    // and the body's foot at 86.
    const qreal s = std::min(width, height) * 0.8;
    const QPointF c(width / 2.0, height / 2.0 + s * 0.05);
    const QColor body = variant == 1 ? QColor(250, 240, 220) : QColor(245, 200, 60);
    p.setPen(QPen(Qt::black, std::max(1.0, s * 0.02)));
    p.setBrush(body);
    p.drawEllipse(c, s * 0.32, s * 0.4); // body (an egg when alone)
    // Variant 1 is the egg alone, 2 the bird with a caption, and any other number the plain bird.
    // The parts are painted from back to front, so the comb lies over the head.
    if (variant != 1) {
        p.drawEllipse(QPointF(c.x(), c.y() - s * 0.42), s * 0.17, s * 0.17); // head
        p.setBrush(QColor(220, 40, 30));
        p.drawEllipse(QPointF(c.x(), c.y() - s * 0.6), s * 0.06, s * 0.05); // comb
        p.setBrush(kEmber);
        QPolygonF beak;
        beak << QPointF(c.x() + s * 0.15, c.y() - s * 0.44)
             << QPointF(c.x() + s * 0.3, c.y() - s * 0.4)
             << QPointF(c.x() + s * 0.15, c.y() - s * 0.36);
        p.drawPolygon(beak);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(c.x() + s * 0.06, c.y() - s * 0.45), s * 0.025, s * 0.025);
    }
    if (variant == 2)
        paintTitle(p, QRect(0, height * 3 / 4, width, height / 4), QStringLiteral("CTC"),
                   height / 6, kEmber);
    return pixmap;
}

QIcon launcherIcon() {
    return drawnIcon(paintLauncherIcon);
}

void paintLauncherIcon(QPainter& painter, const QRectF& box) {
    paintEmblem(painter, box);
}

QIcon runGlyph() {
    return drawnIcon([](QPainter& p, const QRectF& box) {
        // Only the box's width and height are used, which relies on the icon engine passing a box
        // that starts at (0, 0).
        QPolygonF arrow;
        arrow << QPointF(box.width() * 0.2, box.height() * 0.12)
              << QPointF(box.width() * 0.88, box.height() * 0.5)
              << QPointF(box.width() * 0.2, box.height() * 0.88);
        p.setPen(QPen(QColor(20, 80, 20), box.width() * 0.06));
        p.setBrush(QColor(60, 180, 60));
        p.drawPolygon(arrow);
    });
}

QIcon warningGlyph() {
    return drawnIcon([](QPainter& p, const QRectF& box) {
        // The width serves for both axes, so the drawing is meant for a square box.
        const qreal w = box.width();
        QPolygonF triangle;
        triangle << QPointF(w * 0.5, w * 0.06) << QPointF(w * 0.96, w * 0.9)
                 << QPointF(w * 0.04, w * 0.9);
        p.setPen(QPen(QColor(120, 80, 0), w * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(250, 200, 40));
        p.drawPolygon(triangle);
        p.setPen(QPen(Qt::black, w * 0.11, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.5, w * 0.36), QPointF(w * 0.5, w * 0.6));
        // A point drawn with a round-capped pen is a disc as wide as the pen, 0.11 w. The bar's
        // cap ends at 0.655 w and the dot begins at 0.705 w, so a gap remains between them.
        p.drawPoint(QPointF(w * 0.5, w * 0.76));
    });
}

QIcon folderGlyph() {
    // Making this icon, or one of the four below, does not touch the style yet; that happens at
    // its first drawing or size query.
    return styleIcon(QStyle::SP_DirOpenIcon);
}
QIcon nextGlyph() {
    return styleIcon(QStyle::SP_ArrowRight);
}
QIcon backGlyph() {
    return styleIcon(QStyle::SP_ArrowLeft);
}
QIcon okGlyph() {
    return styleIcon(QStyle::SP_DialogOkButton);
}
QIcon cancelGlyph() {
    return styleIcon(QStyle::SP_DialogCancelButton);
}

} // namespace ui::artwork
