#pragma once

#include <QTreeView>

/**
 * The list of servers: one row a server, sortable by any column, widths taken once from the
 * font (sizing to the contents would measure every row at every reply). Enter asks to join.
 */
class ServerListView final : public QTreeView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerListView)
  public:
    /** Shows `model`, whose columns are a ServerListModel's. */
    ServerListView(QAbstractItemModel* model, QWidget* parent);

  signals:
    void joinRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
