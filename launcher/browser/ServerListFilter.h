#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/address.h"
#endif

#include <QSortFilterProxyModel>

#include <optional>

class ServerListModel;

/**
 * The rows of a ServerListModel that the filter line and the hide boxes leave, sorted by the
 * model's sort keys.
 */
class ServerListFilter final : public QSortFilterProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerListFilter)
  public:
    /** The rows of `model`, sorted by its sort keys; rows stay put while replies come in. */
    ServerListFilter(ServerListModel* model, QObject* parent);
    struct Rules {
        QString text; ///< in the name, map, game or a player's name
        bool hideEmpty = false, hideFull = false, hidePassword = false, onlyBuddies = false;
        int maxPing = 0; ///< 0: no limit; a row without a ping yet is hidden under one
        QString game;    ///< empty: every game
    };
    /** Shows the rows that hold the rules' text, less those hidden. */
    void set(Rules rules);
    /** A server the player named (Connect to:, a link): shown whatever the rules say. */
    void setNamed(std::optional<core::servers::ServerAddress> named);

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

  private:
    Rules rules_;
    std::optional<core::servers::ServerAddress> named_;
};
