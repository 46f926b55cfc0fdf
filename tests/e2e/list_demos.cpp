// Drives the real launcher's Demos window offscreen as a player would: opened from the main
// window's File menu over the stored Quake 2 folder, it prints each demo's row once all are
// read ("row: name|game|map|players|length"); with `play <name>`, it chooses that demo and
// presses Play (a server's own recording played as the player answers Yes), and prints any box.
//   list_demos [play <name>]
#include "LauncherWindows.h"
#include "MainWindow.h"
#include "demos/DemosWindow.h"

#include "printed_boxes.h"
#include "ui/application.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    const bool play = argc == 3 && std::string_view(argv[1]) == "play";
    if (argc != 1 && !play) {
        std::fprintf(stderr, "usage: list_demos [play <name>]\n");
        return 2;
    }
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    PrintedBoxes boxes(application); // counts as boxes come
    application.setAnswerer([](const QString& question) -> std::optional<QString> {
        std::printf("asked: %s\n", qPrintable(question));
        return "yes";
    });
    LauncherWindows windows;
    windows.start();
    DemosWindow& demos = windows.demosWindow();
    QSignalSpy read(&demos, &DemosWindow::allRead);
    windows.mainWindow().findChild<QAction*>(QStringLiteral("Demos1"))->trigger();
    if (!read.wait(10000)) {
        std::fprintf(stderr, "the demos were not read\n");
        return 1;
    }
    auto* list = demos.findChild<QTreeView*>(QStringLiteral("demo_list"));
    const auto* model = list->model();
    QModelIndex chosen;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = DemosWindow::Name; column <= DemosWindow::Length; ++column)
            cells << model->index(row, column).data().toString();
        std::printf("row: %s\n", qPrintable(cells.join(QLatin1Char('|'))));
        if (play && cells[0] == QString::fromLocal8Bit(argv[2])) chosen = model->index(row, 0);
    }
    std::fflush(stdout);
    if (!play) return boxes.count() == 0 ? 0 : 1;
    if (!chosen.isValid()) {
        std::fprintf(stderr, "%s is not listed\n", argv[2]);
        return 1;
    }
    list->setCurrentIndex(chosen);
    demos.findChild<QAbstractButton*>(QStringLiteral("play_demo"))->click();
    QTest::qWait(500);
    return boxes.count() == 0 ? 0 : 1;
}
