/*
 * Shows the About box, a picture and four credit lines on black above an OK button. creditLabel
 * styles each line, and the constructor stacks them in one column of a fixed-size window. OK hides
 * the window without destroying it, so it can be shown again.
 */
#include "About.h"

#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using ui::named;

namespace {
QLabel* creditLabel(const QString& text, const char* name, const QColor& colour, int pixels,
                    QWidget* parent) {
    auto* label = named(new QLabel(text, parent), name);
    QFont font = label->font();
    font.setBold(true);
    // Sized in pixels, not points, so the text keeps its proportion to the window's fixed size
    // when the font resolution differs.
    font.setPixelSize(pixels);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
} // namespace

// Each widget gets this window as its parent, so Qt deletes them together and the member pointers
// own nothing.
TABOUT_FORM::TABOUT_FORM(LauncherWindows&)
    : Form(QStringLiteral("About"), Kind::Borderless, true),
      Image1(named(new QLabel(this), "Image1")),
      Label1(creditLabel(QStringLiteral("Tarnwick for Quake2"), "Label1", Qt::green, 19, this)),
      Label2(
          creditLabel(QStringLiteral("Written by the Tarnwick team"), "Label2", Qt::red, 16, this)),
      Label3(creditLabel(QStringLiteral("Free software for Quake 2 players"), "Label3", Qt::red, 16,
                         this)),
      Label4(creditLabel(QStringLiteral("Bugs and ideas: see the README"), "Label4", Qt::red, 16,
                         this)),
      BitBtn1(
          named(new QPushButton(ui::artwork::okGlyph(), QStringLiteral("OK"), this), "BitBtn1")) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    // Passes a function, not a finished picture, so the picture is made for the pixel ratio handed
    // to it.
    ui::artwork::showPicture(Image1, [](qreal ratio) { return ui::artwork::aboutPicture(ratio); });
    Image1->setFixedSize(200, 171);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 16);
    column->setSpacing(6);
    column->addWidget(Image1, 0, Qt::AlignHCenter);
    // Sets the picture further from the title than the credit lines are from one another.
    column->addSpacing(6);
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        column->addWidget(label);
    // Takes up the spare height, which keeps the lines together under the picture and OK at the
    // bottom.
    column->addStretch();
    column->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    setClientSize(346, 343);
    setDefaultButton(BitBtn1);

    ui::connectHandler(BitBtn1, &QPushButton::clicked, this, &TABOUT_FORM::BitBtn1Click);
}

void TABOUT_FORM::BitBtn1Click() {
    hide();
}
