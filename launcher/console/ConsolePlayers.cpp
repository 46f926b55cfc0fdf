/*
 * Builds a player table, a line for talk and an editable map box, and turns what the user does
 * with them into command text given out by the `command` signal; nothing here talks to a server.
 * `show` refills the table from a status, and `chosen` reads the slot and address back from the
 * current row for `kick` and `ban`. The words of a command, and the checks on it, come from
 * `player_commands`. Some of those calls throw, so the handlers that use them are connected by
 * `ui::connectHandler` or run inside `ui::guard`.
 */
#include "console/ConsolePlayers.h"

#include "console/PlayerCommands.h"

#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace servers = core::servers;
using ui::named;

namespace {
// The values serve as column indexes, so their order must match both the header labels and the
// texts each row gets in `show`.
enum Column { Slot, Name, Score, Ping, Address };
} // namespace

ConsolePlayers::ConsolePlayers(QWidget* parent)
    : QWidget(parent), rcon_players(named(new QTreeWidget(this), "rcon_players")),
      rcon_refresh(named(new QPushButton(QStringLiteral("Players"), this), "rcon_refresh")),
      rcon_say(named(new QLineEdit(this), "rcon_say")),
      rcon_map(named(new QComboBox(this), "rcon_map")),
      rcon_change_map(
          named(new QPushButton(QStringLiteral("Change map"), this), "rcon_change_map")) {
    rcon_players->setRootIsDecorated(false);
    rcon_players->setHeaderLabels({QStringLiteral("Slot"), QStringLiteral("Player"),
                                   QStringLiteral("Score"), QStringLiteral("Ping"),
                                   QStringLiteral("Address")});
    rcon_players->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the line above, which sets the mode of all sections and would undo this one.
    rcon_players->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    rcon_players->setContextMenuPolicy(Qt::CustomContextMenu);
    rcon_players->setAccessibleName(QStringLiteral("Players, by slot"));
    rcon_say->setPlaceholderText(QStringLiteral("Say to everyone, then Enter"));
    rcon_say->setAccessibleName(QStringLiteral("Say"));
    rcon_map->setEditable(true);
    rcon_map->setAccessibleName(QStringLiteral("Map"));
    rcon_map->setMinimumContentsLength(12);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(rcon_players, 0, 0, 1, 4);
    grid->addWidget(ui::labelFor(new QLabel(QStringLiteral("Say:"), this), rcon_say), 1, 0);
    grid->addWidget(rcon_say, 1, 1, 1, 3);
    grid->addWidget(ui::labelFor(new QLabel(QStringLiteral("Map:"), this), rcon_map), 2, 0);
    grid->addWidget(rcon_map, 2, 1);
    grid->addWidget(rcon_change_map, 2, 2);
    grid->addWidget(rcon_refresh, 2, 3);
    grid->setColumnStretch(1, 1);

    connect(rcon_refresh, &QPushButton::clicked, this,
            [this] { emit command(QStringLiteral("status")); });
    ui::connectHandler(rcon_say, &QLineEdit::returnPressed, this, &ConsolePlayers::rcon_sayReturn);
    ui::connectHandler(rcon_change_map, &QPushButton::clicked, this,
                       &ConsolePlayers::rcon_change_mapClick);
    connect(rcon_players, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The test is on the current row, not on what lies under `at`.
        if (!chosen()) return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Kick"), this, [this] { ui::guard([this] { kick(); }); });
        menu.addAction(QStringLiteral("Ban the address..."), this,
                       [this] { ui::guard([this] { ban(); }); });
        // The tree is a scroll area, so `at` counts from its viewport. `exec` returns once the
        // menu is closed, which lets the menu live on the stack.
        menu.exec(rcon_players->viewport()->mapToGlobal(at));
    });
}

void ConsolePlayers::show(const servers::ConsoleStatus& status) {
    // This drops the current row too: a player has to be chosen again after each refill.
    rcon_players->clear();
    for (const servers::ConsolePlayer& player : status.players) {
        auto* item = new QTreeWidgetItem(
            rcon_players, {QString::number(player.slot), ui::fromPlainText(player.name),
                           QString::number(player.score), ui::fromPlainText(player.ping),
                           ui::fromPlainText(player.address)});
        // The slot is kept as a number beside its text, so `chosen` need not parse what is
        // displayed.
        item->setData(Slot, Qt::UserRole, player.slot);
    }
    // Fills an empty box only, so a status never overwrites a name the user is typing.
    if (!status.map.empty() && rcon_map->currentText().isEmpty())
        rcon_map->setEditText(ui::fromPlainText(status.map));
}

std::optional<std::pair<int, QString>> ConsolePlayers::chosen() const {
    const QTreeWidgetItem* item = rcon_players->currentItem();
    if (!item) return std::nullopt;
    return std::pair(item->data(Slot, Qt::UserRole).toInt(), item->text(Address));
}

void ConsolePlayers::kick() {
    // With no row chosen nothing is emitted; with slot 3 chosen the text is "kick 3".
    if (const auto player = chosen()) emit command(player_commands::kick(player->first));
}

void ConsolePlayers::ban() {
    // Nothing is emitted without a chosen row or when the question is answered with no.
    if (const auto player = chosen())
        if (const auto line = player_commands::ban(player->second)) emit command(*line);
}

void ConsolePlayers::rcon_sayReturn() {
    const auto line = player_commands::say(rcon_say->text());
    // Blank text is left in the box and sends nothing; the box is cleared only after a command
    // went out.
    if (!line) return;
    emit command(*line);
    rcon_say->clear();
}

void ConsolePlayers::rcon_change_mapClick() {
    emit command(player_commands::changeMap(rcon_map->currentText()));
}
