/*
 * Lists demo files in a table that can be sorted and filtered, and plays or deletes the chosen
 * one. The table fills in two stages: readDemos has the files found and listed gives each a row,
 * then readNext and showRead take turns, a batch at a time, to add what the files hold. Each
 * listing has a number, and results that come back under an older number are dropped. The view's
 * order is not that of files_, so each row's Name cell carries its file's index, which demos_
 * shares.
 */
#include "demos/DemosWindow.h"

#include "LauncherSettings.h"
#include "browser/ServersViewParts.h"
#include "joining/ServerJoiner.h"

#include "core/files/file.h"
#include "core/quake2/engines.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/background.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace demos = core::quake2::demos;
using demos::Demo;
using demos::DemoFile;

namespace {
// Sort keys are kept apart from the shown text, so that sizes, dates and lengths sort as numbers
// and names without regard to case.
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kFileRole = Qt::UserRole + 2; ///< the row's place in files_
constexpr std::size_t kReadAtOnce = 16;     ///< demos read in one piece of background work
const QString kServerRecording = QStringLiteral(
    "Recorded by a server: its frames hold no player's view, and Quake 2's own client (Yamagi's "
    "too) stops at its first message.");

// Fractions of a second are dropped, and hours show only from 3600 seconds on, when the minutes
// also get two digits: 75.9 gives "1:15", and 3725 gives "1:02:05" (62 minutes % 60 = 2, 5 seconds
// left).
QString lengthText(double seconds) {
    const auto whole = static_cast<qint64>(seconds);
    const QString minutes = QStringLiteral("%1:%2")
                                .arg((whole / 60) % 60, whole >= 3600 ? 2 : 1, 10, QLatin1Char('0'))
                                .arg(whole % 60, 2, 10, QLatin1Char('0'));
    return whole >= 3600 ? QStringLiteral("%1:%2").arg(whole / 3600).arg(minutes) : minutes;
}

// Makes one cell. It has no owner until its row is appended to the model, which then deletes it.
QStandardItem* item(const QString& text, const QVariant& sortKey) {
    auto* cell = new QStandardItem(text);
    cell->setData(sortKey, kSortRole);
    cell->setEditable(false);
    return cell;
}

// The folders whose game folders hold demos: the Quake 2 folder's, and the engines' homes,
// where they and their dedicated servers record (a server's own recording included).
std::vector<std::string> demoRoots(const std::string& folder) {
    std::vector<std::string> roots{folder};
    for (const auto& home : core::engines::engineHomes())
        roots.push_back(core::pathText(home.first));
    return roots;
}
} // namespace

/** Keeps the rows whose name, map or players hold the filter's text, in any letter case. */
class DemoFilter final : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setText(const QString& text) {
        text_ = text.trimmed();
        // The proxy keeps its earlier verdict on each row until it is told that the filter has
        // changed.
        invalidateFilter();
    }

  protected:
    // Map and players are blank until a file has been read, so a row can fail here at first and
    // pass later.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (text_.isEmpty()) return true;
        for (const int column : {DemosWindow::Name, DemosWindow::Map, DemosWindow::Players})
            if (sourceModel()
                    ->index(row, column, parent)
                    .data()
                    .toString()
                    .contains(text_, Qt::CaseInsensitive))
                return true;
        return false;
    }

  private:
    QString text_;
};

// The widgets and both models are children of the window, so Qt deletes them with it. No demo is
// looked for here; showDemos starts that.
DemosWindow::DemosWindow(LauncherSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings),
      demo_filter(ui::named(new QLineEdit(this), "demo_filter")),
      demo_list(ui::named(new QTreeView(this), "demo_list")),
      demo_state(ui::named(new QLabel(this), "demo_state")),
      play_demo(ui::named(new QPushButton(QStringLiteral("&Play"), this), "play_demo")),
      open_demo_folder(
          ui::named(new QPushButton(QStringLiteral("Open &folder"), this), "open_demo_folder")),
      delete_demo(ui::named(new QPushButton(QStringLiteral("&Delete..."), this), "delete_demo")),
      close_demos(ui::named(new QPushButton(QStringLiteral("Close"), this), "close_demos")),
      model_(new QStandardItemModel(0, Columns, this)), filter_(new DemoFilter(this)) {
    setObjectName(QStringLiteral("Demos"));
    setWindowTitle(QStringLiteral("Demos"));
    model_->setHorizontalHeaderLabels({QStringLiteral("Demo"), QStringLiteral("Game"),
                                       QStringLiteral("Map"), QStringLiteral("Players"),
                                       QStringLiteral("Length"), QStringLiteral("Recorded"),
                                       QStringLiteral("Size")});
    filter_->setSourceModel(model_);
    filter_->setSortRole(kSortRole);
    demo_list->setModel(filter_);
    demo_list->setRootIsDecorated(false);
    demo_list->setUniformRowHeights(true);
    demo_list->setAlternatingRowColors(true);
    demo_list->setSortingEnabled(true);
    demo_list->sortByColumn(Recorded, Qt::DescendingOrder); // the newest first
    demo_list->setAccessibleName(QStringLiteral("Demos"));
    demo_filter->setPlaceholderText(QStringLiteral("name, map or player"));
    demo_filter->setClearButtonEnabled(true);
    buildLayout();

    connect(demo_filter, &QLineEdit::textChanged, filter_, &DemoFilter::setText);
    // play_demoClick can throw core::Error, and Qt does not support exceptions that pass out
    // through its signals, so the call goes through ui::guard.
    connect(demo_list, &QTreeView::activated, this,
            [this] { ui::guard([this] { play_demoClick(); }); });
    ui::connectHandler(play_demo, &QPushButton::clicked, this, &DemosWindow::play_demoClick);
    ui::connectHandler(open_demo_folder, &QPushButton::clicked, this,
                       &DemosWindow::open_demo_folderClick);
    ui::connectHandler(delete_demo, &QPushButton::clicked, this, &DemosWindow::delete_demoClick);
    connect(close_demos, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Refresh, this), &QShortcut::activated, this,
            &DemosWindow::readDemos);
    connect(new QShortcut(QKeySequence::Delete, demo_list), &QShortcut::activated, this,
            [this] { ui::guard([this] { delete_demoClick(); }); });
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(demo_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DemosWindow::updateState);
    // With no row chosen yet, this disables the three buttons that act on a demo.
    updateState();
}

DemosWindow::~DemosWindow() = default;

void DemosWindow::buildLayout() {
    auto* top = new QHBoxLayout;
    top->addWidget(ui::labelFor(new QLabel(QStringLiteral("&Filter:"), this), demo_filter));
    top->addWidget(demo_filter, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {play_demo, open_demo_folder, delete_demo})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(close_demos);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(demo_list, 1);
    column->addWidget(demo_state);
    column->addLayout(buttons);
    play_demo->setDefault(true);
    resize(880, 460);
    // One width for each column, in the order of the Column enum. A column added there needs a
    // width here, or the loop reads past the end of the array.
    const int widths[] = {180, 70, 80, 190, 110, 120, 70};
    for (int i = 0; i < Columns; ++i)
        demo_list->setColumnWidth(i, widths[i]);
}

void DemosWindow::showDemos() {
    // The saved view is put back at the first showing only; later ones keep what the user has set
    // since. The flag also lets hideEvent save, so a window that showDemos never opened does not
    // write its defaults over the saved view.
    if (!viewShown_) {
        viewShown_ = true;
        const auto view = settings_.demosView(Columns);
        showKeptGeometry(*this, view);
        if (view.sortColumn)
            demo_list->sortByColumn(*view.sortColumn,
                                    view.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        if (view.filter) demo_filter->setText(QString::fromStdString(*view.filter));
        for (std::size_t i = 0; i < view.columnWidths.size(); ++i)
            demo_list->setColumnWidth(static_cast<int>(i), view.columnWidths[i]);
    }
    show();
    raise();
    activateWindow();
    readDemos();
}

// Closing the window hides it, so this is where the view gets saved.
void DemosWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (viewShown_) saveView();
}

void DemosWindow::saveView() {
    core::servers::ServersView view;
    view.sortColumn = demo_list->header()->sortIndicatorSection();
    view.descending = demo_list->header()->sortIndicatorOrder() == Qt::DescendingOrder;
    // Only the first 200 characters of the filter are kept.
    view.filter = demo_filter->text().left(200).toStdString();
    // A column of width 0 is saved as 1, so each saved width is positive.
    for (int i = 0; i < Columns; ++i)
        view.columnWidths.push_back(std::max(1, demo_list->columnWidth(i)));
    const QRect area = geometry();
    view.geometry = std::array<int, 4>{area.x(), area.y(), area.width(), area.height()};
    settings_.saveDemosView(view);
}

// Starts over from an empty table. It may be called while an earlier listing is still being read.
void DemosWindow::readDemos() {
    QString folder;
    settings_.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, folder);
    // Raised before anything is cleared and before the early return, so that results still on
    // their way, even when no folder is set, cannot write into the new lists.
    ++listing_;
    model_->removeRows(0, model_->rowCount());
    files_.clear();
    demos_.clear();
    read_ = 0;
    if (folder.isEmpty()) {
        reading_ = false;
        // updateState writes its own text to demo_state, so the request for a folder has to follow
        // it.
        updateState();
        demo_state->setText(QStringLiteral("Choose the Quake 2 folder in the main window first."));
        return;
    }
    // With files_ empty and reading_ set, updateState shows "Looking for demos...".
    reading_ = true;
    updateState();
    const std::string quake2 = ui::pathText(folder);
    const auto roots = demoRoots(quake2);
    ui::runThenCallback(
        this, [roots] { return demos::findDemos(roots); },
        [this, listing = listing_](const std::optional<std::vector<DemoFile>>& files) {
            if (listing != listing_) return; // listed again since
            // No result counts as an empty list, which still goes through readNext and so ends the
            // reading.
            listed(files.value_or(std::vector<DemoFile>{}));
        });
}

// Gives each file a row from what the listing alone knows, then starts reading the contents.
void DemosWindow::listed(std::vector<DemoFile> files) {
    files_ = std::move(files);
    // demos_ gets its full size now, so that showRead can store each result at its file's own
    // index.
    demos_.assign(files_.size(), Demo{});
    const QLocale locale;
    demo_list->setSortingEnabled(false); // the rows go in as a whole, then sorted once
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const DemoFile& file = files_[i];
        const QString name = ui::fromPathText(core::pathText(core::toPath(file.path).filename()));
        const QString game = ui::fromPathText(file.game);
        const QDateTime time = QDateTime::fromSecsSinceEpoch(file.modified);
        // Map, players and length stay blank until showRead fills them. The key -1.0 puts a demo
        // of unknown length below even one of 0 seconds.
        QList<QStandardItem*> row{item(name, name.toLower()),
                                  item(game, game.toLower()),
                                  item({}, QString()),
                                  item({}, QString()),
                                  item({}, -1.0),
                                  item(time.toString(QStringLiteral("yyyy-MM-dd hh:mm")),
                                       static_cast<qlonglong>(file.modified)),
                                  item(locale.formattedDataSize(static_cast<qint64>(file.size), 1,
                                                                QLocale::DataSizeTraditionalFormat),
                                       static_cast<qulonglong>(file.size))};
        row[Name]->setData(static_cast<qulonglong>(i), kFileRole);
        row[Name]->setToolTip(ui::fromPathText(file.path));
        model_->appendRow(row);
    }
    // Turning sorting back on sorts at once by the header's current column and order. It comes
    // before the choice below, so that the row chosen is the first one on screen.
    demo_list->setSortingEnabled(true);
    if (filter_->rowCount() > 0 && !demo_list->currentIndex().isValid())
        demo_list->setCurrentIndex(filter_->index(0, 0));
    readNext();
}

// Reads one batch and is called again from its callback, so a listing has one batch under way at a
// time. 40 files go as 16 from index 0, 16 from 16 and 8 from 32; the next call finds read_ at 40
// and ends. An empty listing ends at the first call, and allRead is emitted then too.
void DemosWindow::readNext() {
    if (read_ >= files_.size()) {
        reading_ = false;
        updateState();
        emit allRead();
        return;
    }
    // Called before read_ moves on, so the text counts this batch among those still to read: 40,
    // then 24, then 8 in the example above.
    updateState();
    const std::size_t first = read_;
    std::vector<DemoFile> batch(
        files_.begin() + static_cast<std::ptrdiff_t>(first),
        files_.begin() + static_cast<std::ptrdiff_t>(std::min(files_.size(), first + kReadAtOnce)));
    // read_ moves on when the batch is sent out, not when it is back, so it also counts files
    // still being read. It is worked out here because the batch is moved away below.
    read_ = first + batch.size();
    // The work owns its copy of the batch, because readDemos may clear files_ while it runs.
    ui::runThenCallback(
        this,
        [batch = std::move(batch)] {
            std::vector<Demo> read;
            for (const DemoFile& file : batch) {
                // The size known from the listing is enough to pass over such a file without
                // opening it; its problem text is shown in place of the length.
                if (file.size > demos::kMostDemoBytes) {
                    Demo large;
                    large.problem = "too large to read";
                    read.push_back(std::move(large));
                } else {
                    read.push_back(demos::readDemo(file.path));
                }
            }
            return read;
        },
        [this, first, listing = listing_](const std::optional<std::vector<Demo>>& read) {
            if (listing != listing_) return;
            // A batch that gives no result leaves its rows blank, and the reading goes on with the
            // next.
            if (read) showRead(first, *read);
            readNext();
        });
}

// Stores a batch's results and fills in their rows; read[i] belongs to files_[first + i].
void DemosWindow::showRead(std::size_t first, const std::vector<Demo>& read) {
    // The rows are found by their file: sorting has moved them.
    std::map<std::size_t, int> rowOf;
    for (int row = 0; row < model_->rowCount(); ++row) {
        // The index comes from the Name cell, the one cell of a row that holds kFileRole.
        const std::size_t file = model_->item(row, Name)->data(kFileRole).toULongLong();
        if (file >= first && file < first + read.size()) rowOf[file] = row;
    }
    for (std::size_t i = 0; i < read.size(); ++i) {
        const Demo& demo = read[i];
        demos_[first + i] = demo;
        const auto found = rowOf.find(first + i);
        if (found == rowOf.end()) continue;
        const int row = found->second;
        QString map = ui::fromPathText(demo.map);
        // A demo that names no map shows its protocol note in that column instead.
        if (map.isEmpty()) map = QString::fromStdString(demos::protocolNote(demo));
        QStringList players;
        for (const std::string& player : demo.players)
            players << ui::fromPlainText(player);
        const QString problem = QString::fromStdString(demo.problem);
        // A length and a problem can come together, as "1:15 (problem)" for 75 seconds. Without a
        // length the problem stands alone and the row sorts by -1.0.
        QString length = demo.seconds ? lengthText(*demo.seconds) : problem;
        if (demo.seconds && !problem.isEmpty()) length += QStringLiteral(" (%1)").arg(problem);
        // `row` counts in model_, not in the proxy, so it stays right even if the new keys make
        // the proxy move the row on screen.
        const auto set = [&](int column, const QString& text, const QVariant& key) {
            QStandardItem* cell = model_->item(row, column);
            cell->setText(text);
            cell->setData(key, kSortRole);
        };
        set(Map, map, map.toLower());
        set(Players, players.join(QStringLiteral(", ")), players.join(QLatin1Char(',')).toLower());
        set(Length, length, demo.seconds.value_or(-1.0));
        QStringList notes;
        if (!demo.problem.empty())
            notes << QStringLiteral("Not all of it could be read: %1.").arg(problem);
        if (demo.serverRecording) notes << kServerRecording;
        // The notes go on every cell, and on the Name cell they take the place of the file's path.
        if (!notes.isEmpty())
            for (int column = 0; column < Columns; ++column)
                model_->item(row, column)->setToolTip(notes.join(QLatin1Char('\n')));
    }
}

// Sets the buttons and the status text from the current row and the reading. It also runs when the
// current row changes, so a note that play left in demo_state lasts only until then.
void DemosWindow::updateState() {
    const bool chosen = chosenFile() != nullptr;
    play_demo->setEnabled(chosen);
    open_demo_folder->setEnabled(chosen);
    delete_demo->setEnabled(chosen);
    // Counts all the listed files, including those the filter hides.
    const auto count = static_cast<qsizetype>(files_.size());
    if (reading_) {
        demo_state->setText(count == 0 ? QStringLiteral("Looking for demos...")
                                       : QStringLiteral("%1 demos: reading %2 of them...")
                                             .arg(count)
                                             .arg(count - static_cast<qsizetype>(read_)));
    } else if (count == 0) {
        demo_state->setText(QStringLiteral("No demos in the demos folders of the Quake 2 "
                                           "folder's games or the engine's home."));
    } else {
        demo_state->setText(
            QStringLiteral("%1 demo%2").arg(count).arg(count == 1 ? QString() : "s"));
        // A listing that reaches the limit says so, since there may be more demos than it shows.
        if (files_.size() >= demos::kMostDemoFiles)
            demo_state->setText(demo_state->text() +
                                QStringLiteral(" (the first %1 found)").arg(count));
    }
}

// The pointer goes into files_ and is good only until the next readDemos clears it.
const DemoFile* DemosWindow::chosenFile() const {
    const QModelIndex current = demo_list->currentIndex();
    if (!current.isValid()) return nullptr;
    // The view's index belongs to the proxy and may be in any column. It is moved to the Name
    // column, which holds the file's index, and then mapped to model_.
    const QModelIndex name = filter_->mapToSource(current.siblingAtColumn(Name));
    const std::size_t file = model_->itemFromIndex(name)->data(kFileRole).toULongLong();
    return file < files_.size() ? &files_[file] : nullptr;
}

void DemosWindow::play_demoClick() {
    const DemoFile* file = chosenFile();
    if (!file) return;
    // The pointer's distance from the start of files_ is the index into demos_. Being below read_
    // is not enough to use that entry, as its batch may still be on its way; a protocol of 0 there
    // has the file read again.
    const auto index = static_cast<std::size_t>(file - files_.data());
    // One not read yet is read now: its head alone, a moment.
    const Demo demo =
        index < read_ && demos_[index].protocol != 0 ? demos_[index] : demos::readDemo(file->path);
    play(file->path, demo);
}

// The file need not be in the list. It is read here on the calling thread, before play decides
// what to do with it.
void DemosWindow::playFile(const QString& path) {
    const std::string file = ui::pathText(path);
    play(file, demos::readDemo(file));
}

// Both ways of playing end here. A protocol of 0 is refused with an error that gives the file's
// name and the problem, and a server's recording is played only after a yes.
void DemosWindow::play(const std::string& path, const Demo& demo) {
    if (demo.protocol == 0)
        throw core::Error(core::pathText(core::toPath(path).filename()) +
                          " cannot be played: " + demo.problem);
    if (demo.serverRecording && !ui::Application::instance().askYesNo(
                                    kServerRecording + QStringLiteral(" Play it anyway?")))
        return;
    ServerJoiner joiner(settings_);
    std::string copied;
    const QString note = joiner.playDemo(path, demo, &copied);
    // A hidden window needs no new listing now, because showDemos reads the demos again anyway.
    if (!copied.empty() && isVisible()) readDemos(); // the copy made to play it is listed
    // Comes after readDemos, which writes to the same label.
    if (!note.isEmpty()) demo_state->setText(note);
}

void DemosWindow::open_demo_folderClick() {
    if (const DemoFile* file = chosenFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(ui::fromPathText(file->folder)));
}

void DemosWindow::delete_demoClick() {
    const DemoFile* file = chosenFile();
    if (!file) return;
    // A copy, so that the path does not depend on files_, which a new listing clears.
    const std::string path = file->path;
    if (!ui::Application::instance().askYesNo(
            QStringLiteral("Delete the demo %1? It cannot be brought back.")
                .arg(ui::fromPathText(path))))
        return;
    std::error_code error;
    // remove also returns false, but with no error set, when the file is already gone. That is no
    // failure here: the new listing just leaves it out.
    if (!std::filesystem::remove(core::toPath(path), error) && error)
        throw core::Error("The demo " + path + " could not be deleted: " + error.message());
    // Everything is listed again because the rows hold indexes into files_, and taking out one
    // entry would shift those after it.
    readDemos();
}
