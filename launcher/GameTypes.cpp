/*
 * Shows a two-way choice and forwards it to the matching folder picker, which LauncherWindows
 * supplies. Nothing is stored here: Next reads the radio group when clicked, shows one picker and
 * closes the dialog, while Cancel only closes it.
 */
#include "GameTypes.h"

#include "LauncherWindows.h"
#include "game_types.h"
#include "pickers/CTC_DirPath.h"
#include "pickers/Eraser_DirPath.h"

#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"

#include <QGridLayout>
#include <QPushButton>

using ui::named;

TGame_types::TGame_types(LauncherWindows& windows)
    : Form(QStringLiteral("Game Types"), Kind::Tool, false), windows_(windows),
      Game_Type(named(new ui::RadioGroup(QStringLiteral("Game Type"),
                                         {game_types::kEraser, game_types::kCtc}, this),
                      "Game_Type")),
      cancel_but(named(new QPushButton(ui::artwork::cancelGlyph(), QStringLiteral("Cancel"), this),
                       "cancel_but")),
      Next_but(named(new QPushButton(ui::artwork::nextGlyph(), QStringLiteral("Next"), this),
                     "Next_but")) {
    // Reversing the direction puts the button's icon to the right of its text.
    Next_but->setLayoutDirection(Qt::RightToLeft);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->addWidget(Game_Type, 0, 0, 1, 2);
    grid->addWidget(cancel_but, 1, 0);
    grid->addWidget(Next_but, 1, 1);
    setClientSize(212, 141);
    setCancelButton(cancel_but);
    setTabOrder(Game_Type, cancel_but);
    setTabOrder(cancel_but, Next_but);

    ui::connectHandler(cancel_but, &QPushButton::clicked, this, &TGame_types::cancel_butClick);
    ui::connectHandler(Next_but, &QPushButton::clicked, this, &TGame_types::Next_butClick);
}

void TGame_types::cancel_butClick() {
    close();
}

void TGame_types::Next_butClick() {
    const int index = Game_Type->itemIndex();
    // A negative index means no type is selected; returning here leaves the dialog open for a
    // choice.
    if (index < 0) {
        ui::Application::instance().showMessage(QStringLiteral("Please select a Game Type!"));
        return;
    }
    const QString chosen = Game_Type->itemText(index);
    // The choice is matched by its text, not its position: Eraser is item 0 and CTC item 1, yet
    // reordering them would not break this. A new entry needs its own branch, or Next would do
    // nothing for it.
    if (chosen == game_types::kCtc) {
        windows_.ctcPicker().showForm();
        close();
    } else if (chosen == game_types::kEraser) {
        windows_.eraserPicker().showForm();
        close();
    }
}
