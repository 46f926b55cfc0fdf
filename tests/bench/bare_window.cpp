// A bare Qt Widgets window of the main window's kind (a menu bar, a picture, a group of radio
// buttons, a folder line and two buttons), shown and left at once: what start-up costs
// before Tarnwick adds anything. scripts/bench times it beside tarnwick_start.
#include "start_and_leave.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tarnwick Ver 1.0 For Quake II"));
    auto* menu = new QMenuBar(&window);
    QMenu* file = menu->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Game Types"));
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"));
    menu->addAction(QStringLiteral("&Servers"));
    menu->addAction(QStringLiteral("&About"));
    auto* picture = new QLabel(&window);
    QPixmap drawn(320, 120);
    drawn.fill(Qt::darkRed);
    picture->setPixmap(drawn);
    auto* types = new QGroupBox(QStringLiteral("Game Type"), &window);
    auto* typeColumn = new QVBoxLayout(types);
    typeColumn->addWidget(new QRadioButton(QStringLiteral("Deathmatch"), types));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Quake 2 Directory"), &window));
    folderRow->addWidget(new QLineEdit(&window), 1);
    folderRow->addWidget(new QToolButton(&window));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("Add Game Types"), &window));
    buttons->addStretch();
    buttons->addWidget(new QPushButton(QStringLiteral("Next"), &window));
    auto* column = new QVBoxLayout(&window);
    column->setMenuBar(menu);
    column->addWidget(picture);
    column->addWidget(types);
    column->addLayout(folderRow);
    column->addWidget(new QLabel(QStringLiteral("Engine:"), &window));
    column->addLayout(buttons);
    window.show();
    return QApplication::exec();
}
