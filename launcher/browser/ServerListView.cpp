/*
 * Shows the servers as a sorted tree without branches and sorts them again while replies change
 * them. A changed or inserted row starts a single-shot timer, whose end calls sortAgain; that
 * sorts through the model by the header's column and order, or puts the sort off while the mouse
 * is over the rows. The context menu acts on the current row, through the buttons given to setMenu
 * and through copyChosen.
 */
#include "browser/ServerListView.h"

#include "browser/ServerListModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

namespace {
constexpr int kResortMs = 200; // sorted again at most this often while replies come in
}

ServerListView::ServerListView(QAbstractItemModel* model, QWidget* parent)
    : QTreeView(parent), resort_(new QTimer(this)) {
    setModel(model);
    setRootIsDecorated(false);
    setUniformRowHeights(true); // thousands of rows: no height asked of each
    setSortingEnabled(true);
    // Comes after setSortingEnabled, which itself sorts at once by the column the header has then.
    sortByColumn(-1, Qt::AscendingOrder); // in the order listed until a column is chosen
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(QStringLiteral("Servers"));
    setMouseTracking(true);
    QHeaderView* columns = header();
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setSectionResizeMode(ServerListModel::Name, QHeaderView::Stretch);
    // Each width is that of a sample text in the view's font plus 24 pixels, so it follows the
    // font without a look at the rows. The name column is not among them, since it stretches over
    // what is left.
    const std::pair<int, const char*> widths[] = {
        {ServerListModel::Map, "q2dm1_xxxxxx"},
        {ServerListModel::Game, "baseq2_xx"},
        {ServerListModel::Players, "Players"},
        {ServerListModel::Buddies, "Buddies"},
        {ServerListModel::Ping, "no answer"},
        {ServerListModel::Password, "Password"},
        {ServerListModel::Address, "255.255.255.255:27910"}};
    for (const auto& [column, sample] : widths)
        columns->resizeSection(column,
                               fontMetrics().horizontalAdvance(QString::fromLatin1(sample)) + 24);

    resort_->setSingleShot(true);
    resort_->setInterval(kResortMs);
    connect(resort_, &QTimer::timeout, this, &ServerListView::sortAgain);
    // A running timer is left to run out. Starting it again at each change would put the sort off
    // for as long as replies come in faster than every 200 ms. With no column chosen (-1) there is
    // nothing to sort by.
    const auto soon = [this] {
        if (header()->sortIndicatorSection() >= 0 && !resort_->isActive()) resort_->start();
    };
    connect(model, &QAbstractItemModel::dataChanged, this, soon);
    connect(model, &QAbstractItemModel::rowsInserted, this, soon);
    connect(this, &QWidget::customContextMenuRequested, this, &ServerListView::showMenu);
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    // Works only while the list itself has the focus, so that the copy key in a text field of the
    // same window stays with that field.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { copyChosen(false); });
}

void ServerListView::setMenu(std::vector<MenuEntry> before, std::vector<MenuEntry> after) {
    menuBefore_ = std::move(before);
    menuAfter_ = std::move(after);
}

void ServerListView::showMenu(const QPoint& at) {
    if (!currentIndex().isValid()) return;
    QMenu menu(this);
    // Text and enabled state are read from the button each time the menu opens, so an entry
    // without its own text follows a button whose label changes. The action clicks the button, so
    // menu and button share one path.
    const auto add = [&menu](const MenuEntry& entry) {
        menu.addAction(entry.text.isEmpty() ? entry.button->text() : entry.text, entry.button,
                       &QAbstractButton::click)
            ->setEnabled(entry.button->isEnabled());
    };
    for (const MenuEntry& entry : menuBefore_)
        add(entry);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Copy the address"), this, [this] { copyChosen(false); });
    menu.addAction(QStringLiteral("Copy the quake2:// link"), this, [this] { copyChosen(true); });
    for (const MenuEntry& entry : menuAfter_)
        add(entry);
    menu.exec(viewport()->mapToGlobal(at));
}

// Reads the address from the Address column's displayed text; with no current row the clipboard
// keeps what it has.
void ServerListView::copyChosen(bool asLink) const {
    const QModelIndex chosen = currentIndex();
    if (!chosen.isValid()) return;
    const QString address = chosen.siblingAtColumn(ServerListModel::Address).data().toString();
    QApplication::clipboard()->setText(asLink ? QStringLiteral("quake2://") + address : address);
}

std::vector<int> ServerListView::columnWidths() const {
    std::vector<int> widths;
    for (int column = 0; column < header()->count(); ++column)
        widths.push_back(header()->sectionSize(column));
    return widths;
}

void ServerListView::setColumnWidths(const std::vector<int>& widths) {
    // Bounded by both counts: kept widths may be fewer or more than the columns there are now.
    for (int column = 0; column < header()->count() && column < static_cast<int>(widths.size());
         ++column)
        if (column != ServerListModel::Name)
            header()->resizeSection(column, widths[static_cast<std::size_t>(column)]);
}

void ServerListView::sortAgain() {
    const int column = header()->sortIndicatorSection();
    if (column < 0) return;
    if (viewport()->underMouse()) { // the row under the mouse stays put until it leaves
        // Tries again in another 200 ms; leaveEvent does so sooner when the mouse goes.
        resort_->start();
        return;
    }
    // Whether the chosen row can be seen is asked before the sort, which may move it. A player who
    // had scrolled away from it is not pulled back. The index is fetched afresh for scrollTo, as
    // the old one may name another row by then.
    const QModelIndex chosen = currentIndex();
    const bool chosenInView = chosen.isValid() && viewport()->rect().intersects(visualRect(chosen));
    model()->sort(column, header()->sortIndicatorOrder());
    if (chosenInView) scrollTo(currentIndex());
}

void ServerListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit joinRequested();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// A running timer means that rows changed since the last sort; without one the order is left
// alone.
void ServerListView::leaveEvent(QEvent* event) {
    QTreeView::leaveEvent(event);
    if (resort_->isActive()) sortAgain();
}
