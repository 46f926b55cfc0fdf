#include "look.h"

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
    QFont font = label->font();
    font.setBold(true);
    if (pointSize > 0) font.setPointSize(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    return label;
}

} // namespace installer_look
