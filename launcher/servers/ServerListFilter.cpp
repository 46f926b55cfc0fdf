/*
 * Decides which servers are shown, from the roles the model gives on a row's first column, and
 * refilters when the criteria change.
 */
#include "ServerListFilter.h"

#include "ServerListModel.h"

ServerListFilter::ServerListFilter(ServerListModel* model, QObject* parent)
    : QSortFilterProxyModel(parent) {
    setSourceModel(model);
    setSortRole(ServerListModel::SortRole);
    setDynamicSortFilter(false); // rows stay where they are while replies come in
}

void ServerListFilter::set(const QString& text, bool hideEmpty, bool hideFull, bool hidePassword) {
    // The match is case-sensitive, so this lower-case text relies on SearchRole being lower case
    // too.
    text_ = text.trimmed().toLower();
    hideEmpty_ = hideEmpty;
    hideFull_ = hideFull;
    hidePassword_ = hidePassword;
    invalidateFilter();
}

bool ServerListFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
    const QModelIndex first = sourceModel()->index(row, 0, parent);
    const int players = first.data(ServerListModel::PlayersRole).toInt();
    const int most = first.data(ServerListModel::MaxRole).toInt();
    if (hideEmpty_ && players == 0) return false;
    // Sixteen of 16 players is full; a negative count or a maximum of 0 says nothing certain, and
    // the row stays.
    if (hideFull_ && players >= 0 && most > 0 && players >= most) return false;
    if (hidePassword_ && first.data(ServerListModel::PasswordRole).toBool()) return false;
    return text_.isEmpty() || first.data(ServerListModel::SearchRole).toString().contains(text_);
}
