/*
 * Sets up the table of servers and turns the Enter keys into a request to join, leaving other keys
 * to the tree view.
 */
#include "ServerListView.h"

#include "ServerListModel.h"

#include <QHeaderView>
#include <QKeyEvent>

ServerListView::ServerListView(QAbstractItemModel* model, QWidget* parent) : QTreeView(parent) {
    // Must come before the column set-up below, since the header has no sections to size until it
    // has a model.
    setModel(model);
    setRootIsDecorated(false);
    setUniformRowHeights(true); // thousands of rows: no height asked of each
    setSortingEnabled(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(QStringLiteral("Servers"));
    QHeaderView* columns = header();
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // The name column takes whatever width the others leave, which is why the last one is kept
    // from stretching.
    columns->setSectionResizeMode(ServerListModel::Name, QHeaderView::Stretch);
    const std::pair<int, const char*> widths[] = {
        {ServerListModel::Map, "q2dm1_xxxxxx"},   {ServerListModel::Game, "baseq2_xx"},
        {ServerListModel::Players, "Players"},   {ServerListModel::Ping, "no answer"},
        {ServerListModel::Password, "Password"}, {ServerListModel::Address, "255.255.255.255:27910"}};
    // Each width is that of a typical long text in the current font, plus 24 pixels of room.
    for (const auto& [column, sample] : widths)
        columns->resizeSection(column, fontMetrics().horizontalAdvance(QString::fromLatin1(sample)) + 24);
}

void ServerListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit joinRequested();
        // Returns without the base class, which would otherwise handle Enter as an activation of
        // the row.
        return;
    }
    QTreeView::keyPressEvent(event);
}
