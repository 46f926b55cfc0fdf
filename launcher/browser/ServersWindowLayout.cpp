#include "browser/ServersWindow.h"

#include "browser/GameAndPingFilter.h"
#include "browser/ServerDetails.h"
#include "browser/ServerListState.h"
#include "browser/ServerListView.h"
#include "joining/SlotWait.h"
#include "ui/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

// The Servers window's layout and keys; its handlers are in ServersWindow.cpp.

void ServersWindow::buildLayout() {
    auto* connectRow = new QHBoxLayout;
    connectRow->addWidget(
        ui::labelFor(new QLabel(QStringLiteral("Connect to:"), this), quick_connect));
    connectRow->addWidget(quick_connect, 1);
    connectRow->addSpacing(12);
    connectRow->addWidget(limits_);
    auto* top = new QHBoxLayout;
    top->addWidget(source);
    top->addWidget(filter, 1);
    top->addWidget(hide_empty);
    top->addWidget(hide_full);
    top->addWidget(hide_password);
    top->addWidget(only_buddies);
    split_->addWidget(server_list);
    split_->addWidget(details_);
    split_->setStretchFactor(0, 2);
    split_->setStretchFactor(1, 1);
    split_->setChildrenCollapsible(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button :
         {refresh, refresh_selected, stop, add_server, favourite, masters, buddies})
        buttons->addWidget(button);
    // As wide as its longer label from the start: the window keeps its width as it changes.
    favourite->setText(kRemoveFavourite);
    favourite->setMinimumWidth(favourite->sizeHint().width());
    favourite->setText(kAddFavourite);
    buttons->addStretch();
    buttons->addWidget(remote_console);
    buttons->addWidget(spectate);
    buttons->addWidget(join);
    join->setDefault(true);
    auto* column = new QVBoxLayout(this);
    column->addLayout(connectRow);
    column->addLayout(top);
    column->addWidget(split_, 1);
    column->addWidget(slotWait_);
    column->addWidget(state_);
    column->addLayout(buttons);
    QSize size(900, 560);
    if (const QScreen* screen = this->screen()) // never larger than the screen's room for windows
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);
}

void ServersWindow::addShortcuts() {
    // F5 lists again, Ctrl+F goes to the filter, Ctrl+L to quick connect; Enter in the list joins.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, refresh, [this] {
        if (refresh->isEnabled()) refresh->click();
    });
    for (QLineEdit* line : {filter, quick_connect})
        connect(new QShortcut(
                    line == filter ? QKeySequence::Find : QKeySequence(Qt::CTRL | Qt::Key_L), this),
                &QShortcut::activated, line, [line] {
                    line->setFocus(Qt::ShortcutFocusReason);
                    line->selectAll();
                });
}
