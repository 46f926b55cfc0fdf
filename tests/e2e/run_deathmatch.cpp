// Drives the real launcher offscreen as a player would: the stored Quake 2 folder and engine,
// Deathmatch, the limits given on the command line, Run. The started engine inherits this
// program's standard input and output, so the end-to-end script can talk to it.
//   run_deathmatch <maxclients> <fraglimit> <timelimit>
#include "DM.h"
#include "LauncherWindows.h"
#include "quake2.h"

#include "ui/application.h"
#include "ui/controls.h"

#include <QAbstractButton>
#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: run_deathmatch <maxclients> <fraglimit> <timelimit>\n");
        return 2;
    }
    QApplication qt(argc, argv);
    ui::Application application(QStringLiteral("Tarnwick Ver 1.0"));
    int boxes = 0;
    application.setBoxRecorder([&](ui::BoxKind, const QString& caption, const QString& text) {
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(caption), qPrintable(text));
        ++boxes;
    });
    LauncherWindows windows;
    windows.start();
    auto& main = windows.mainWindow();
    main.findChild<ui::RadioGroup*>(QStringLiteral("Game_type"))->button(0)->click();
    main.findChild<QAbstractButton*>(QStringLiteral("Next_but"))->click();
    auto& dm = windows.deathmatchSetup();
    dm.findChild<ui::NumberBox*>(QStringLiteral("MAX_CLIENTS"))->setText(argv[1]);
    dm.findChild<ui::NumberBox*>(QStringLiteral("FRAG_LIMIT"))->setText(argv[2]);
    dm.findChild<ui::NumberBox*>(QStringLiteral("TIME_LIMIT"))->setText(argv[3]);
    dm.findChild<QAbstractButton*>(QStringLiteral("Runn_but"))->click();
    return boxes == 0 ? 0 : 1;
}
