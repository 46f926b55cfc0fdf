/*
 * Arranges the controls the window already holds, gives them their keys and ties their signals to
 * the handlers. All three methods use the member pointers without creating them, so the controls,
 * the query, the model and the slot wait must exist before they run. Clicks go straight to a
 * handler, while the query's replies reach the state line through a timer. Text in the filter line
 * either narrows the list or, when it is a link, moves over to quick connect.
 */
#include "browser/ServersWindow.h"

#include "LauncherSettings.h"
#include "statuses/ServerListQuery.h"

#include "browser/GameAndPingFilter.h"
#include "browser/ServerDetails.h"
#include "browser/ServerListState.h"
#include "browser/ServerListView.h"
#include "core/servers/address.h"
#include "joining/SlotWait.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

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

// The Servers window's layout, keys and wiring; its handlers are in ServersWindow.cpp.

using core::servers::ServerAddress;
namespace servers = core::servers;

namespace {
constexpr int kStateEveryMs = 100; // the state line follows a refresh this often
} // namespace

// Widgets end up as children of this window or of the splitter, and the row layouts get their
// owner only when the column takes them in at the end.
void ServersWindow::buildLayout() {
    auto* connectRow = new QHBoxLayout;
    connectRow->addWidget(
        ui::labelFor(new QLabel(QStringLiteral("Connect to:"), this), quick_connect));
    connectRow->addWidget(quick_connect, 1);
    connectRow->addSpacing(12);
    connectRow->addWidget(limits_);
    connectRow->addSpacing(12);
    connectRow->addWidget(player_profile); // who the joins connect as
    connectRow->addWidget(watch_favourites);
    auto* top = new QHBoxLayout;
    top->addWidget(source);
    top->addWidget(filter, 1);
    top->addWidget(hide_empty);
    top->addWidget(hide_full);
    top->addWidget(hide_password);
    top->addWidget(only_buddies);
    // The order of these two calls sets the indexes the stretch factors use: 0 is the list, 1 the
    // details. Swapping them would give the details the larger share of added height.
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
    // The size hint follows the current text, so it has to be read between the two setText calls.
    // Read after the second, it would fit only the shorter label.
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
    // A hidden widget takes no room in a layout, so this row costs height only while the wait is
    // shown.
    column->addWidget(slotWait_);
    column->addWidget(state_);
    column->addLayout(buttons);
    QSize size(900, 560);
    // Each dimension is limited on its own: with 800 by 600 available the bound is 760 by 570,
    // giving 760 by 560. Without a screen the size stays 900 by 560.
    if (const QScreen* screen = this->screen()) // never larger than the screen's room for windows
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);
}

// Call once: a second shortcut on the same key in this window would make the key ambiguous, and
// activated would no longer fire.
void ServersWindow::addShortcuts() {
    // F5 lists again, Ctrl+F goes to the filter, Ctrl+L to quick connect; Enter in the list joins.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, refresh, [this] {
        if (refresh->isEnabled()) refresh->click();
    });
    for (QLineEdit* line : {filter, quick_connect})
        connect(new QShortcut(
                    line == filter ? QKeySequence::Find : QKeySequence(Qt::CTRL | Qt::Key_L), this),
                &QShortcut::activated, line, [line] {
                    // The old text is selected so that typing replaces it.
                    line->setFocus(Qt::ShortcutFocusReason);
                    line->selectAll();
                });
}

// Call once, as a second call would double the connections and run the handlers twice for one
// signal.
void ServersWindow::connectControls() {
    // Each start gives one updateState and then the timer rests until it is started again.
    stateTimer_->setSingleShot(true);
    stateTimer_->setInterval(kStateEveryMs);
    connect(stateTimer_, &QTimer::timeout, this, &ServersWindow::updateState);
    connect(query_, &ServerListQuery::changed, this, &ServersWindow::scheduleState);
    connect(query_, &ServerListQuery::answered, this, &ServersWindow::serverAnswered);
    // The query reports every silent server here; only the one being waited on concerns the slot
    // wait.
    connect(query_, &ServerListQuery::noAnswer, this, [this](const ServerAddress& shown) {
        if (slotWait_->waitsFor(shown)) slotWait_->noAnswer();
    });
    connect(slotWait_, &SlotWait::askAgain, this, &ServersWindow::askForSlot);
    connect(slotWait_, &SlotWait::slotFree, this,
            [this](const ServerAddress& address, const std::string& password) {
                ui::guard([&] { takeSlot(address, password); });
            });
    connect(slotWait_, &SlotWait::minutesChanged, this,
            [this](int minutes) { settings_.saveSlotWaitMinutes(minutes); });

    // activated reports only the player's own choice, so setting the source from code does not run
    // sourceChange.
    ui::connectHandler(source, &QComboBox::activated, this, &ServersWindow::sourceChange);
    ui::connectHandler(refresh, &QPushButton::clicked, this, &ServersWindow::refreshClick);
    ui::connectHandler(state_, &ServerListState::clearFilters, this,
                       &ServersWindow::clear_filtersClick);
    ui::connectHandler(refresh_selected, &QPushButton::clicked, this,
                       &ServersWindow::refresh_selectedClick);
    ui::connectHandler(stop, &QPushButton::clicked, this, &ServersWindow::stopClick);
    ui::connectHandler(join, &QPushButton::clicked, this, &ServersWindow::joinClick);
    ui::connectHandler(spectate, &QPushButton::clicked, this, &ServersWindow::spectateClick);
    ui::connectHandler(buddies, &QPushButton::clicked, this, &ServersWindow::buddiesClick);
    ui::connectHandler(remote_console, &QPushButton::clicked, this,
                       &ServersWindow::remote_consoleClick);
    ui::connectHandler(server_list, &QTreeView::doubleClicked, this, &ServersWindow::joinClick);
    // Goes through the button, so a request from the list does nothing while Join is disabled.
    connect(server_list, &ServerListView::joinRequested, join, &QPushButton::click);
    ui::connectHandler(add_server, &QPushButton::clicked, this, &ServersWindow::add_serverClick);
    ui::connectHandler(favourite, &QPushButton::clicked, this, &ServersWindow::favouriteClick);
    ui::connectHandler(masters, &QPushButton::clicked, this, &ServersWindow::mastersClick);
    ui::connectHandler(player_profile, &QPushButton::clicked, this,
                       &ServersWindow::player_profileClick);
    // clicked, not toggled: code that sets the box to show the watch's state does not call the
    // handler as if the player had turned it.
    ui::connectHandler(watch_favourites, &QCheckBox::clicked, this,
                       &ServersWindow::watch_favouritesClick);
    connect(query_, &ServerListQuery::statusAsked, this, &ServersWindow::statusAsked);
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The test uses trimmed text, but quick connect gets the text as pasted.
        if (!servers::isLink(ui::fileText(text.trimmed()))) return filtering();
        // A pasted link is a server to connect to, not text to filter by.
        quick_connect->setText(text);
        // Clearing emits textChanged again, so this lambda runs nested with empty text before
        // quick_connectReturn is called. The link must be copied out first.
        filter->clear();
        ui::guard([this] { quick_connectReturn(); });
    });
    ui::connectHandler(quick_connect, &QLineEdit::returnPressed, this,
                       &ServersWindow::quick_connectReturn);
    // toggled also fires when code changes a box, so the filter follows those changes too.
    for (QCheckBox* box : {hide_empty, hide_full, hide_password, only_buddies})
        connect(box, &QCheckBox::toggled, this, &ServersWindow::filtering);
    connect(limits_, &GameAndPingFilter::changed, this, &ServersWindow::filtering);
    // A view gets a new selection model whenever its model is set, so the list must have its model
    // before this line and keep it afterwards.
    connect(server_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // With no row chosen, both the remembered server and the typed text are left alone. That
        // lets a new round empty the list without losing what chooseAgain is to find. Typed text
        // that reads as the chosen address also stays.
        const auto address = chosen();
        if (address) chooseAgain_.reset(); // the player's choice now
        // "Connect to:" names the chosen server or none.
        if (address &&
            servers::readTypedServer(ui::fileText(quick_connect->text())).address != address)
            quick_connect->clear();
        // Runs for an empty choice as well, so the details follow when the current row goes away.
        showDetails();
    });
    // Tried at each insertion because the remembered server may be listed in any batch of rows.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ServersWindow::chooseAgain);
    ui::connectHandler(filter, &QLineEdit::returnPressed, this, &ServersWindow::filterReturn);
}
