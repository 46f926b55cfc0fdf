/*
 * Builds one panel in two layouts, picked by `Kind`: a list sorted by score without addresses, or
 * one in the given order with addresses and a refresh button. `columns_` says which columns are
 * shown and where, and `at` translates a `Column` into a position, so the rest of the code works
 * for both. `showPlayers` stores each player's slot and address in the row, `chosen` reads them
 * back, and `kick` and `ban` build their commands from that. Every command leaves by the `command`
 * signal, for the owner of the panel to send.
 */
#include "console/PlayersPanel.h"

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include "core/errors.h"
#include "core/servers/player_commands.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace commands = core::servers::player_commands;
using ui::named;

namespace {
// Both roles are stored on column 0, whatever that column shows, so a row knows its address even
// in the Server window, which has no address column.
constexpr int kSlotRole = Qt::UserRole;
constexpr int kAddressRole = Qt::UserRole + 1;

/** A row that sorts by name as text and by any other column as a number. */
class NumberItem final : public QTreeWidgetItem {
  public:
    // Giving the tree to the base class adds the row to it at once, before it has texts.
    NumberItem(QTreeWidget* tree, int nameColumn) : QTreeWidgetItem(tree), name_(nameColumn) {}
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        // As text "10" would sort before "9"; as numbers 9 comes first. Text that is no number,
        // such as a blank slot, counts as 0.
        if (column == name_)
            return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
        return text(column).toInt() < other.text(column).toInt();
    }

  private:
    // The position of the name in this panel, as `at(Name)` gives it: 0 in the Server window, 1 in
    // the remote console.
    int name_;
};

/** A map box that opens no list while it has no maps to offer: the name is typed then. */
class MapBox final : public QComboBox {
  public:
    using QComboBox::QComboBox;
    void showPopup() override {
        if (count() > 0) QComboBox::showPopup();
    }
};

/** Names the control as the panel's kind does: the remote console's start with "rcon_". */
template <typename Control>
Control* panelNamed(Control* control, PlayersPanel::Kind kind, const char* name) {
    // For example "say" stays "say" in the Server window and becomes "rcon_say" in the remote
    // console.
    const QString prefix =
        kind == PlayersPanel::Kind::RemoteConsole ? QStringLiteral("rcon_") : QString();
    control->setObjectName(prefix + QLatin1String(name));
    return control;
}
} // namespace

// `columns_` holds the columns in the order they are shown. In the Server window Name is 0, Score
// 1, Ping 2 and Slot 3; in the remote console the order is that of the enum. To add a column,
// extend the enum, both header lists and the texts in `showPlayers` together.
PlayersPanel::PlayersPanel(Kind kind, QWidget* parent)
    : QWidget(parent), kind_(kind),
      columns_(kind == Kind::ServerWindow ? std::vector<Column>{Name, Score, Ping, Slot}
                                          : std::vector<Column>{Slot, Name, Score, Ping, Address}),
      players(panelNamed(new QTreeWidget(this), kind, "players")),
      say(panelNamed(new QLineEdit(this), kind, "say")),
      map(panelNamed(new MapBox(this), kind, "map")),
      change_map(
          panelNamed(new QPushButton(QStringLiteral("Change map"), this), kind, "change_map")) {
    const bool console = kind == Kind::RemoteConsole;
    QStringList headers;
    for (const Column column : columns_) {
        static const QStringList serverWindow{QStringLiteral("Slot"), QStringLiteral("Player"),
                                              QStringLiteral("Frags"), QStringLiteral("Ping"),
                                              QString()};
        static const QStringList remoteConsole{QStringLiteral("Slot"), QStringLiteral("Player"),
                                               QStringLiteral("Score"), QStringLiteral("Ping"),
                                               QStringLiteral("Address")};
        // The lists are indexed by the enum's value, not by the shown position, so each needs an
        // entry for every `Column`. The empty one holds the place of Address, which the Server
        // window does not show.
        headers << (console ? remoteConsole : serverWindow)[column];
    }
    players->setColumnCount(static_cast<int>(columns_.size()));
    players->setHeaderLabels(headers);
    players->setRootIsDecorated(false);
    players->header()->setStretchLastSection(false);
    players->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Comes after the call for all sections, which would otherwise reset it.
    players->header()->setSectionResizeMode(at(Name), QHeaderView::Stretch);
    players->setContextMenuPolicy(Qt::CustomContextMenu);
    say->setPlaceholderText(QStringLiteral("Say to everyone, then Enter"));
    say->setAccessibleName(QStringLiteral("Say"));
    map->setEditable(true);
    map->lineEdit()->setPlaceholderText(QStringLiteral("map name"));
    if (console) {
        // Made for the remote console only. In the Server window `refresh` stays null, and the
        // layout below tests for that.
        refresh = panelNamed(new QPushButton(QStringLiteral("Players"), this), kind, "refresh");
        players->header()->setStretchLastSection(true);
        players->setAccessibleName(QStringLiteral("Players, by slot"));
        map->setAccessibleName(QStringLiteral("Map"));
        map->setMinimumContentsLength(12);
    } else {
        players->setSortingEnabled(true);
        // Best score first. The user may sort by another column later, and `showPlayers` keeps
        // that choice.
        players->sortByColumn(at(Score), Qt::DescendingOrder);
        // Room for a name of the game's longest (15 characters) beside the numbers.
        players->setMinimumWidth(
            players->fontMetrics().horizontalAdvance(QStringLiteral("Big Dog Rampage! Frags "
                                                                    "Ping Slot")) +
            100);
        players->setAccessibleName(QStringLiteral("Players on the server"));
        // Enter in the box then does not add the typed name to the list of maps.
        map->setInsertPolicy(QComboBox::NoInsert);
        map->setAccessibleName(QStringLiteral("Map to change to"));
        map->setMinimumContentsLength(8);
    }

    // The refresh button takes a fourth grid column, and the list and the say line span whatever
    // width there is.
    const int width = refresh ? 4 : 3;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(players, 0, 0, 1, width);
    grid->addWidget(ui::labelFor(new QLabel(QStringLiteral("Say:"), this), say), 1, 0);
    grid->addWidget(say, 1, 1, 1, width - 1);
    grid->addWidget(ui::labelFor(new QLabel(QStringLiteral("Map:"), this), map), 2, 0);
    grid->addWidget(map, 2, 1);
    grid->addWidget(change_map, 2, 2);
    if (refresh) {
        grid->addWidget(refresh, 2, 3);
        connect(refresh, &QPushButton::clicked, this,
                [this] { emit command(QStringLiteral("status")); });
    }
    grid->setColumnStretch(1, 1);

    ui::connectHandler(say, &QLineEdit::returnPressed, this, &PlayersPanel::sayReturn);
    ui::connectHandler(change_map, &QPushButton::clicked, this, &PlayersPanel::change_mapClick);
    connect(players, &QWidget::customContextMenuRequested, this, [this](const QPoint& where) {
        // Only a current row is needed here. If its slot is still unknown the menu opens all the
        // same, and `chosen` throws inside the guard when an action is picked.
        if (!players->currentItem()) return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Kick"), this, [this] { ui::guard([this] { kick(); }); });
        menu.addAction(QStringLiteral("Ban the address..."), this,
                       [this] { ui::guard([this] { ban(); }); });
        menu.exec(players->viewport()->mapToGlobal(where));
    });
}

// For example `at(Score)` is 1 in the Server window and 2 in the remote console, while
// `at(Address)` is -1 in the Server window. Check for -1 before using the result for a column that
// one kind lacks.
int PlayersPanel::at(Column column) const {
    const auto found = std::ranges::find(columns_, column);
    return found == columns_.end() ? -1 : static_cast<int>(found - columns_.begin());
}

void PlayersPanel::showPlayers(const std::vector<core::servers::ConsolePlayer>& shown) {
    // Taken before `clear` deletes the rows. The choice is carried over by name, as no row
    // outlives a refill.
    const QString chosenName =
        players->currentItem() ? players->currentItem()->text(at(Name)) : QString();
    const bool sorted = players->isSortingEnabled();
    // With sorting on, a row could move each time one of its texts is set. Switching it back on at
    // the end sorts the full list once, by the column in use.
    players->setSortingEnabled(false);
    players->clear();
    for (const auto& player : shown) {
        auto* row = new NumberItem(players, at(Name));
        // Indexed by `Column`, like the headers. A slot below 0 is shown blank, but its real value
        // goes into the row's data so that `chosen` can refuse it.
        const QString texts[] = {player.slot < 0 ? QString() : QString::number(player.slot),
                                 ui::fromPlainText(player.name), QString::number(player.score),
                                 ui::fromPlainText(player.ping), ui::fromPlainText(player.address)};
        for (std::size_t i = 0; i < columns_.size(); ++i)
            row->setText(static_cast<int>(i), texts[columns_[i]]);
        row->setData(0, kSlotRole, player.slot);
        row->setData(0, kAddressRole, ui::fromPlainText(player.address));
        if (!chosenName.isEmpty() && row->text(at(Name)) == chosenName)
            players->setCurrentItem(row);
    }
    players->setSortingEnabled(sorted);
}

void PlayersPanel::setMaps(const QStringList& maps) {
    // `clear` empties the edit line and adding items puts the first map there, so the text is
    // saved here and put back at the end, even when it was empty.
    const QString typed = map->currentText();
    map->clear();
    map->addItems(maps);
    map->setEditText(typed);
}

void PlayersPanel::showMap(const QString& playing) {
    if (!playing.isEmpty() && map->currentText().isEmpty()) map->setEditText(playing);
}

void PlayersPanel::ended() {
    // This also leaves no current row, so `kick` and `ban` throw from `chosen` instead of emitting
    // a command.
    players->clear();
    say->setEnabled(false);
    change_map->setEnabled(false);
}

core::servers::ConsolePlayer PlayersPanel::chosen() const {
    const QTreeWidgetItem* item = players->currentItem();
    if (!item) throw core::Error("Choose a player first");
    // Only the slot and the address are filled in; the other fields keep their defaults, so
    // callers must not read a name or score from the result.
    core::servers::ConsolePlayer player;
    player.slot = item->data(0, kSlotRole).toInt();
    if (player.slot < 0)
        throw core::Error("The server has not said this player's slot yet: try again in a moment");
    player.address = ui::fileText(item->data(0, kAddressRole).toString());
    return player;
}

void PlayersPanel::kick() {
    // `chosen` throws before the signal is emitted, so no command goes out without a known slot.
    emit command(QString::fromStdString(commands::kick(chosen().slot)));
}

void PlayersPanel::ban() {
    // A copy, so the ban and the kick below still mean the same player if the list is refilled
    // while the question is open.
    const core::servers::ConsolePlayer player = chosen();
    // Built before the question, so an address that is refused is never asked about.
    const std::string line = commands::ban(player.address); // one that cannot be banned throws
    const QString ip = QString::fromStdString(core::servers::playerIp(player.address));
    // Engines' own address filters may let a banned player in: the Server window's Tarnwick
    // keeps the address out itself; a server reached by remote console has only its own.
    const QString what =
        kind_ == Kind::ServerWindow
            ? QStringLiteral("This kicks the player and keeps the address out while Tarnwick "
                             "runs this server.")
            : QStringLiteral("This kicks the player and adds the address to the server's own "
                             "ban list (sv addip).");
    if (!ui::Application::instance().askYesNo(
            QStringLiteral("Ban %1 from this server? %2").arg(ip, what)))
        return;
    // The address is banned first and the player kicked after, which leaves no moment between the
    // two in which he could rejoin unbanned. `banned` comes last because its listeners may count
    // on both commands having been emitted.
    emit command(QString::fromStdString(line));
    emit command(QString::fromStdString(commands::kick(player.slot)));
    emit banned(ip);
}

void PlayersPanel::sayReturn() {
    const auto line = commands::say(ui::fileText(say->text()));
    // Nothing to say: the box keeps its text and no command goes out.
    if (!line) return;
    emit command(ui::fromPlainText(*line));
    say->clear();
}

void PlayersPanel::change_mapClick() {
    emit command(ui::fromPlainText(commands::changeMap(ui::fileText(map->currentText()))));
}
