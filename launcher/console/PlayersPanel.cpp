#include "console/PlayersPanel.h"

#include "console/RconClient.h"
#include "console/PlayerCommands.h"

#include "../../ui/controls.h"
#include "../../ui/handler.h"
#include "../../ui/text.h"
#include "core/errors.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <utility>

using ui::named;

namespace {
enum Column { Name, Frags, Ping, Slot };

/** A number cell that sorts as a number. */
class NumberItem final : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == Name) return text(Name).compare(other.text(Name), Qt::CaseInsensitive) < 0;
        return text(column).toInt() < other.text(column).toInt();
    }
};
} // namespace

HostedPlayers::HostedPlayers(int port, QWidget* parent)
    : QWidget(parent), slotAsk_(new ConsoleStatusAsk(port, this)),
      players(named(new QTreeWidget(this), "players")), say(named(new QLineEdit(this), "say")),
      map(named(new QComboBox(this), "map")),
      change_map(named(new QPushButton(QStringLiteral("Change map"), this), "change_map")) {
    players->setColumnCount(4);
    players->setHeaderLabels({QStringLiteral("Player"), QStringLiteral("Frags"),
                              QStringLiteral("Ping"), QStringLiteral("Slot")});
    players->setRootIsDecorated(false);
    players->setSortingEnabled(true);
    players->sortByColumn(Frags, Qt::DescendingOrder);
    players->header()->setStretchLastSection(false);
    players->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    players->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    players->setMinimumWidth(players->fontMetrics().horizontalAdvance(
                                 QStringLiteral("Player name here Frags Ping Slot")) +
                             50);
    players->setAccessibleName(QStringLiteral("Players on the server"));
    players->setContextMenuPolicy(Qt::CustomContextMenu);
    say->setPlaceholderText(QStringLiteral("Say to everyone, then Enter"));
    say->setAccessibleName(QStringLiteral("Say"));
    map->setEditable(true);
    map->setInsertPolicy(QComboBox::NoInsert);
    map->setAccessibleName(QStringLiteral("Map to change to"));
    map->setMinimumContentsLength(8);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(players, 0, 0, 1, 3);
    grid->addWidget(ui::labelFor(new QLabel(QStringLiteral("Say:"), this), say), 1, 0);
    grid->addWidget(say, 1, 1, 1, 2);
    grid->addWidget(ui::labelFor(new QLabel(QStringLiteral("Map:"), this), map), 2, 0);
    grid->addWidget(map, 2, 1);
    grid->addWidget(change_map, 2, 2);
    grid->setColumnStretch(1, 1);

    ui::connectHandler(say, &QLineEdit::returnPressed, this, &HostedPlayers::sayReturn);
    ui::connectHandler(change_map, &QPushButton::clicked, this, &HostedPlayers::change_mapClick);
    connect(slotAsk_, &ConsoleStatusAsk::answered, this, &HostedPlayers::readSlots);
    connect(players, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!players->currentItem()) return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Kick"), this, [this] { ui::guard([this] { kick(); }); });
        menu.addAction(QStringLiteral("Ban the address..."), this,
                       [this] { ui::guard([this] { ban(); }); });
        menu.exec(players->viewport()->mapToGlobal(at));
    });
}

void HostedPlayers::setMaps(const QStringList& maps) {
    const QString typed = map->currentText();
    map->clear();
    map->addItems(maps);
    map->setEditText(typed);
}

void HostedPlayers::show(const core::servers::Status& status) {
    const QString chosen = players->currentItem() ? players->currentItem()->text(Name) : QString();
    players->setSortingEnabled(false);
    players->clear();
    QStringList names;
    for (const auto& player : status.players) {
        auto* row = new NumberItem(players);
        const QString name = QString::fromLatin1(player.name);
        row->setText(Name, name);
        row->setText(Frags, QString::number(player.frags));
        row->setText(Ping, QString::number(player.ping));
        if (const auto slot = slots_.find(player.name); slot != slots_.end())
            row->setText(Slot, QString::number(slot->second.slot));
        if (name == chosen) players->setCurrentItem(row);
        names << name;
    }
    players->setSortingEnabled(true);
    names.sort();
    if (names != std::exchange(playing_, names) && !names.isEmpty()) slotAsk_->ask(password_);
}

void HostedPlayers::ended() {
    players->clear();
    say->setEnabled(false);
    change_map->setEnabled(false);
}

void HostedPlayers::readSlots(const core::servers::ConsoleStatus& status) {
    slots_.clear();
    for (const auto& player : status.players)
        slots_[player.name] = player;
    for (int i = 0; i < players->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = players->topLevelItem(i);
        const auto slot = slots_.find(ui::fileText(row->text(Name)));
        row->setText(Slot, slot == slots_.end() ? QString() : QString::number(slot->second.slot));
    }
}

core::servers::ConsolePlayer HostedPlayers::chosenPlayer() const {
    const QTreeWidgetItem* item = players->currentItem();
    if (!item) throw core::Error("Choose a player first");
    const auto found = slots_.find(ui::fileText(item->text(Name)));
    if (found == slots_.end())
        throw core::Error("The server has not said this player's slot yet: try again in a moment");
    return found->second;
}

void HostedPlayers::kick() {
    emit command(player_commands::kick(chosenPlayer().slot));
}

void HostedPlayers::ban() {
    const QString address = ui::fromPlainText(chosenPlayer().address);
    if (const auto line = player_commands::ban(address)) emit command(*line);
}

void HostedPlayers::sayReturn() {
    const auto line = player_commands::say(say->text());
    if (!line) return;
    emit command(*line);
    say->clear();
}

void HostedPlayers::change_mapClick() {
    emit command(player_commands::changeMap(map->currentText()));
}
