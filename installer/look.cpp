/*
 * Colours the installer's windows and labels by changing a copy of each widget's palette and
 * setting it back.
 */
#include "look.h"

#include "ui/controls.h"

#include <QLabel>
#include <QWidget>

namespace installer_look {

void paintBlack(QWidget* window) {
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window->setPalette(palette);
}

QLabel* redLabel(QLabel* label, int pointSize) {
    ui::makeBold(label, pointSize);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    // Returns the same label, so constructors can wrap it in their initialiser lists.
    return label;
}

} // namespace installer_look
