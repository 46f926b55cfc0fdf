/*
 * Shows one server's players and settings in two flat lists with a movable divider between them.
 * The constructor sets up the columns, and each call of showStatus() empties both lists and fills
 * them again from the status it is given, so no earlier server's rows remain. Buddies are matched
 * anew at each call and are not kept.
 */
#include "browser/ServerDetails.h"

#include "core/servers/buddies.h"
#include "ui/controls.h"

#include "ui/text.h"

#include <QTreeWidget>

#include <algorithm>

using ui::named;

ServerDetails::ServerDetails(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), players(named(new QTreeWidget(this), "players")),
      rules(named(new QTreeWidget(this), "rules")) {
    for (QTreeWidget* tree : {players, rules}) {
        // The lists have no child rows, so the space for expand arrows is left out.
        tree->setRootIsDecorated(false);
        tree->setColumnCount(tree == players ? 4 : 2);
        addWidget(tree);
    }
    players->setHeaderLabels({QStringLiteral("Player"), QStringLiteral("Frags"),
                              QStringLiteral("Ping"), QStringLiteral("Buddy")});
    rules->setHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    players->setAccessibleName(QStringLiteral("Players on the chosen server"));
    rules->setAccessibleName(QStringLiteral("Settings of the chosen server"));
    setMinimumHeight(fontMetrics().height() * 9); // a few players and settings in view
}

void ServerDetails::showStatus(const std::optional<core::servers::Status>& status,
                               const std::vector<std::string>& buddies) {
    // Emptied before the test for a status, so that a server without an answer does not show the
    // previous server's rows.
    players->clear();
    rules->clear();
    if (!status) return;
    // Sorts a copy, since the status is const. The sort is stable, so players level on frags keep
    // the status's order: 5, 9, 5 becomes 9, then the first 5, then the second.
    auto sorted = status->players;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.frags > b.frags; });
    for (const auto& player : sorted) {
        const bool buddy =
            std::any_of(buddies.begin(), buddies.end(), [&](const std::string& pattern) {
                return core::servers::namesBuddy(pattern, player.name);
            });
        // Made with the list as its parent, the item is appended to it and owned by it.
        auto* item = new QTreeWidgetItem(
            players, {ui::fromPlainText(player.name), QString::number(player.frags),
                      QString::number(player.ping), buddy ? QStringLiteral("buddy") : QString()});
        if (buddy) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
        }
    }
    for (const auto& [key, value] : status->rules)
        new QTreeWidgetItem(rules, {ui::fromPlainText(key), ui::fromPlainText(value)});
}
