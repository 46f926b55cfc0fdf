/*
 * Decides which rows of the server list are shown. set() and setNamed() store the conditions and
 * have the rows tested again, and filterAcceptsRow() reads what it needs through the model's
 * roles, so it does not depend on how a cell is worded. A row must pass every rule, except that
 * the named server skips them all.
 */
#include "browser/ServerListFilter.h"

#include "browser/ServerListModel.h"

ServerListFilter::ServerListFilter(ServerListModel* model, QObject* parent)
    : QSortFilterProxyModel(parent) {
    setSourceModel(model);
    setSortRole(ServerListModel::SortRole);
    setDynamicSortFilter(false); // rows stay where they are while replies come in
}

void ServerListFilter::set(Rules rules) {
    // Lowered once here, because the search below compares case-sensitively for each row.
    rules.text = rules.text.trimmed().toLower();
    rules_ = std::move(rules);
    invalidateFilter();
}

void ServerListFilter::setNamed(std::optional<core::servers::ServerAddress> named) {
    // The same server named again costs no new pass over the rows.
    if (named == named_) return;
    named_ = std::move(named);
    invalidateRowsFilter();
}

bool ServerListFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
    if (named_ && static_cast<const ServerListModel*>(sourceModel())->row(row).address == *named_)
        return true;
    const QModelIndex first = sourceModel()->index(row, 0, parent);
    const int players = first.data(ServerListModel::PlayersRole).toInt();
    if (rules_.hideEmpty && players == 0) return false;
    if (rules_.hideFull && first.data(ServerListModel::FullRole).toBool()) return false;
    if (rules_.hidePassword && first.data(ServerListModel::PasswordRole).toBool()) return false;
    if (rules_.onlyBuddies && first.data(ServerListModel::BuddiesRole).toInt() == 0) return false;
    // The limit itself still passes: under 100, a ping of 100 stays while 101 and -1 (no ping or
    // no answer) are hidden.
    if (rules_.maxPing > 0) {
        const int ping = first.data(ServerListModel::PingRole).toInt();
        if (ping < 0 || ping > rules_.maxPing) return false;
    }
    // compare() gives 0 for equal names, so any other result hides the row.
    if (!rules_.game.isEmpty() &&
        first.data(ServerListModel::GameRole).toString().compare(rules_.game, Qt::CaseInsensitive))
        return false;
    return rules_.text.isEmpty() ||
           first.data(ServerListModel::SearchRole).toString().contains(rules_.text);
}
