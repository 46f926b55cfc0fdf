#pragma once

#include <QTreeView>

#include <vector>

class QAbstractButton;
class QTimer;

/**
 * The list of servers: one row a server, sortable by any column, widths taken once from the
 * font (sizing to the contents would measure every row at every reply). Enter asks to join.
 * While replies come in the rows are sorted again, so that the sort arrow tells their order,
 * the chosen row staying chosen and in view; only the row under the mouse does not move: the
 * list waits until the mouse leaves it.
 */
class ServerListView final : public QTreeView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerListView)
  public:
    /** Shows `model`, whose columns are a ServerListModel's. */
    ServerListView(QAbstractItemModel* model, QWidget* parent);

    std::vector<int> columnWidths() const;
    /** Takes widths kept from an earlier opening; the stretched name column keeps its own. */
    void setColumnWidths(const std::vector<int>& widths);
    /** Sorts again now, unless the mouse is over the rows. */
    void sortAgain();

    /** An entry of the list's menu that clicks a button; its own text, or the button's. */
    struct MenuEntry {
        QAbstractButton* button;
        QString text;
    };
    /** The chosen row's menu: `before`, copying its address or link, then `after`. */
    void setMenu(std::vector<MenuEntry> before, std::vector<MenuEntry> after);
    /** Copies the chosen server's address, or its quake2:// link. */
    void copyChosen(bool asLink) const;

  signals:
    void joinRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void showMenu(const QPoint& at);

    QTimer* resort_;
    std::vector<MenuEntry> menuBefore_, menuAfter_;
};
