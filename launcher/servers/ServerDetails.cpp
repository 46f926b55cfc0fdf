/*
 * Shows one server's players and settings side by side, rebuilt from each status it is given and
 * left empty when there is none.
 */
#include "ServerDetails.h"

#include "ui/controls.h"

#include "ui/text.h"

#include <QTreeWidget>

#include <algorithm>

using ui::named;


ServerDetails::ServerDetails(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), players(named(new QTreeWidget(this), "players")),
      rules(named(new QTreeWidget(this), "rules")) {
    for (QTreeWidget* tree : {players, rules}) {
        tree->setRootIsDecorated(false);
        // The counts match the header labels set below: three for players, two for rules.
        tree->setColumnCount(tree == players ? 3 : 2);
        addWidget(tree);
    }
    players->setHeaderLabels({QStringLiteral("Player"), QStringLiteral("Frags"), QStringLiteral("Ping")});
    rules->setHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    players->setAccessibleName(QStringLiteral("Players on the chosen server"));
    rules->setAccessibleName(QStringLiteral("Settings of the chosen server"));
    setMinimumHeight(fontMetrics().height() * 9); // a few players and settings in view
}

void ServerDetails::show(const std::optional<core::servers::Status>& status) {
    players->clear();
    rules->clear();
    if (!status) return;
    // Sorted in a copy, as the status is const. The stable sort keeps the server's order among
    // equals: frags of 5, 9 and 5 become 9, the first 5, the second 5.
    auto sorted = status->players;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.frags > b.frags; });
    // Each item adds itself to the tree it is given, which then owns it; the clear above deletes
    // the earlier ones.
    for (const auto& player : sorted)
        new QTreeWidgetItem(players, {ui::fromPlainText(player.name), QString::number(player.frags),
                                      QString::number(player.ping)});
    for (const auto& [key, value] : status->rules)
        new QTreeWidgetItem(rules, {ui::fromPlainText(key), ui::fromPlainText(value)});
}
