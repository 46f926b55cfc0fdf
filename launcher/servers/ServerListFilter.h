#pragma once

#include <QSortFilterProxyModel>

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
    /** Shows the rows whose name, map, game or players hold `text`, less those hidden. */
    void set(const QString& text, bool hideEmpty, bool hideFull, bool hidePassword);

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

  private:
    QString text_;
    bool hideEmpty_ = false, hideFull_ = false, hidePassword_ = false;
};
