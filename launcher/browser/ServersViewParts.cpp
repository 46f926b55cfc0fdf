/*
 * Carries the state of the window's controls into a ServersView and back. viewOf reads every part,
 * while showView sets only the parts for which the view holds a value, the window's geometry
 * first. The two mirror each other, so a setting added to one needs its counterpart in the other.
 */
#include "browser/ServersViewParts.h"

#include "ui/placement.h"

#include "browser/GameAndPingFilter.h"
#include "browser/ServerListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>

#include <algorithm>

namespace servers = core::servers;

namespace {
// The screen on which a window at `area` can be seen and moved (its title bar's middle on
// it); none when it is on no screen.
const QScreen* screenOf(const QRect& area) {
    // A point 8 pixels below the top edge, halfway across. A window whose top is cut off or beyond
    // every screen could not be dragged back, even if its lower part were visible.
    const QPoint titleBar(area.center().x(), area.top() + 8);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(titleBar)) return screen;
    return nullptr;
}

} // namespace

// Leaves the window untouched when no geometry was kept or none of the screens holds it.
// ServersWindow::showServers depends on this: it takes an unchanged geometry to mean that the
// window still has to be placed.
void showKeptGeometry(QWidget& window, const servers::ServersView& view) {
    if (!view.geometry) return;
    const auto& [x, y, width, height] = *view.geometry;
    const QRect area(x, y, width, height);
    // Kept on a larger screen, or partly off this one: moved wholly inside it.
    if (const QScreen* screen = screenOf(area))
        window.setGeometry(ui::fittedInside(area, screen->availableGeometry(),
                                            window.minimumSizeHint(), ui::kUsualFrame));
}

servers::ServersView viewOf(const ServersViewParts& parts) {
    servers::ServersView view;
    view.source = parts.source->currentIndex();
    // -1 while no column is chosen; showView hands it back to sortByColumn, which then lists the
    // servers unsorted.
    view.sortColumn = parts.list->header()->sortIndicatorSection();
    view.descending = parts.list->header()->sortIndicatorOrder() == Qt::DescendingOrder;
    view.filter =
        parts.filter->text().left(static_cast<int>(servers::kLongestFilter)).toStdString();
    view.hideEmpty = parts.hideEmpty->isChecked();
    view.hideFull = parts.hideFull->isChecked();
    view.hidePassword = parts.hidePassword->isChecked();
    view.onlyBuddies = parts.onlyBuddies->isChecked();
    view.maxPing = parts.limits->maxPing();
    view.game = parts.limits->game().toStdString();
    view.columnWidths = parts.list->columnWidths();
    for (const int size : parts.split->sizes())
        view.splitter.push_back(size);
    // The geometry without the window frame, which is also what setGeometry takes when the view is
    // shown again.
    const QRect area = parts.window->geometry();
    view.geometry = std::array<int, 4>{area.x(), area.y(), area.width(), area.height()};
    return view;
}

void showView(const ServersViewParts& parts, const servers::ServersView& view) {
    showKeptGeometry(*parts.window, view); // first: the splitter shares out the height it gives
    if (view.source) parts.source->setCurrentIndex(*view.source);
    if (view.sortColumn) // -1 lists them as they came
        parts.list->sortByColumn(*view.sortColumn,
                                 view.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (view.filter) parts.filter->setText(QString::fromStdString(*view.filter));
    // An empty optional leaves its box as it is, which differs from a kept false: that one
    // unchecks it.
    const std::pair<QCheckBox*, std::optional<bool>> boxes[] = {
        {parts.hideEmpty, view.hideEmpty},
        {parts.hideFull, view.hideFull},
        {parts.hidePassword, view.hidePassword},
        {parts.onlyBuddies, view.onlyBuddies}};
    for (const auto& [box, checked] : boxes)
        if (checked) box->setChecked(*checked);
    if (view.maxPing) parts.limits->setMaxPing(*view.maxPing);
    if (view.game) parts.limits->setGame(QString::fromStdString(*view.game));
    if (!view.columnWidths.empty()) parts.list->setColumnWidths(view.columnWidths);
    // QSplitter shares the space out in proportion when the kept sizes do not add up to its
    // present height, so sizes kept from a larger window still work.
    if (!view.splitter.empty()) parts.split->setSizes({view.splitter.begin(), view.splitter.end()});
}
