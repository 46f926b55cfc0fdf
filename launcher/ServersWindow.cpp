/*
 * Lists Quake 2 servers, asks them for their status and starts the game on the chosen one.
 * Addresses from masters, HTTP lists and the stored lists become rows of model_, are made numeric
 * by resolve, queued by plan and sent by pump; readReplies matches each datagram to its question
 * by sender. LAN servers get their rows straight from their replies. Work under way belongs to a
 * round: endRound raises the number, and late results of an older round are dropped by comparing
 * it. Look-up threads read the shared atomic copy of that number and hand results to the window
 * thread through queued calls.
 */
#include "ServersWindow.h"

#include "LauncherSettings.h"
#include "MastersDialog.h"
#include "SecretFiles.h"

#include "core/errors.h"
#include "core/servers/hosting.h"
#include "core/servers/joining.h"
#include "core/servers/server_lists.h"
#include "core/servers/stored_lists.h"
#include "core/settings_store.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QPushButton>
#include <QShortcut>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QTreeView>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QVBoxLayout>

namespace servers = core::servers;
using servers::ServerAddress;
using ui::named;

namespace {
constexpr int kMasterWaitMs = 3000;      // how long masters, lists and LAN servers have to answer
constexpr int kListDeadlineMs = 10000;   // a list's whole download, however slowly it comes
// The ports a LAN search asks, as the engines use them.
constexpr int kLanFirstPort = servers::kDefaultServerPort;
constexpr int kLanLastPort = 27914;
constexpr int kMostLanServers = 1000;    // LAN replies taken a round
constexpr qint64 kMostListBytes = 4 << 20; // an HTTP list larger than this is refused
constexpr int kPumpMs = 10;              // requests go out on this beat, as the rate allows
constexpr int kStateEveryMs = 100;       // the state line follows a refresh this often
constexpr int kLongestProblem = 160;     // characters of a network error shown
constexpr std::size_t kAddedAPass = 500; // servers listed a pass of the window thread

QString text(const std::string& plain) {
    return QString::fromLatin1(plain); // the readers give plain ASCII
}

// Text from the network for a label: control characters dropped and cut short, so that a
// hostile error page neither sizes the window nor rings its bell.
QString shortText(const QString& raw) {
    // The length is tested before a character is taken, so 160 plain characters are shown whole,
    // while 161 give the first 160 and three dots.
    QString shown;
    for (const QChar c : raw) {
        if (shown.size() >= kLongestProblem) return shown + QStringLiteral("...");
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) shown += c;
    }
    return shown;
}

// Gives an IPv4 sender one spelling, also when the system reports it as an IPv4-mapped IPv6
// address. Replies are matched by comparing addresses with those asked, and resolve and askMaster
// build theirs through this function too, so both sides must keep using it.
ServerAddress fromSender(const QHostAddress& sender, quint16 port) {
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    const QString host = isIpv4 ? QHostAddress(ipv4).toString() : sender.toString();
    return {host.toStdString(), port};
}

// Name look-ups: on threads of their own that are never waited for, so that neither a silent
// resolver nor Tarnwick's end waits for them.
QThreadPool& resolvers() {
    static auto* pool = [] {
        auto* threads = new QThreadPool; // deliberately never destroyed
        // At most eight names are looked up at once; the rest queue in the pool, from where
        // endRound can still drop them.
        threads->setMaxThreadCount(8);
        return threads;
    }();
    return *pool;
}

// A name looked up for a round: the numeric address first found, IPv4 first; nullopt: none.
// A look-up of a round that has ended is not made.
std::optional<QHostAddress> lookUp(const QString& name, const std::atomic<unsigned>& live,
                                   unsigned round) {
    // Runs on a pool thread, so it reads the shared atomic and not the window's round_. A look-up
    // that waited in the queue past the end of its round stops here, before the resolver can hold
    // it up.
    if (live.load() != round) return std::nullopt;
    const QList<QHostAddress> found = QHostInfo::fromName(name).addresses();
    for (const QHostAddress& address : found)
        if (address.protocol() == QAbstractSocket::IPv4Protocol) return address;
    // No IPv4 address was found by now: an empty result means the name is unknown, and otherwise
    // the first address stands, which lets servers with IPv6 alone be asked.
    if (found.isEmpty()) return std::nullopt;
    return found.front();
}
} // namespace

/** Hides rows as the filter line and the three boxes say. */
class ServerFilter final : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The typed text is trimmed and lowered once here, not for each row. The window turns dynamic
    // filtering off, so a reply that changes a row does not hide or show it by itself;
    // invalidateFilter judges the rows again.
    void set(const QString& text, bool empty, bool full, bool password) {
        text_ = text.trimmed().toLower();
        hideEmpty_ = empty;
        hideFull_ = full;
        hidePassword_ = password;
        invalidateFilter();
    }

  protected:
    // The players and maximum come from the model's roles, and a negative player count passes both
    // boxes. With "Hide full" on, 8 players of 8 hide the row, while a maximum of 0 keeps it,
    // since nothing can be called full against it.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex first = sourceModel()->index(row, 0, parent);
        const int players = first.data(ServerListModel::PlayersRole).toInt();
        const int most = first.data(ServerListModel::MaxRole).toInt();
        if (hideEmpty_ && players == 0) return false;
        if (hideFull_ && players >= 0 && most > 0 && players >= most) return false;
        if (hidePassword_ && first.data(ServerListModel::PasswordRole).toBool()) return false;
        // The comparison is case-sensitive and only the typed side is lowered here, so the model
        // has to give SearchRole in lower case for the filter to ignore case.
        return text_.isEmpty() ||
               first.data(ServerListModel::SearchRole).toString().contains(text_);
    }

  private:
    QString text_;
    bool hideEmpty_ = false, hideFull_ = false, hidePassword_ = false;
};

// The widgets are created and named in the initialiser list, and the body then sets them up and
// connects them. liveRound_ is held by a shared pointer because look-up threads keep their own
// share and may read the number after the window is gone.
ServersWindow::ServersWindow(LauncherSettings& settings)
    : QWidget(nullptr, Qt::Window), settings_(settings),
      liveRound_(std::make_shared<std::atomic<unsigned>>(0)), query4_(new QUdpSocket(this)),
      query6_(new QUdpSocket(this)), http_(new QNetworkAccessManager(this)),
      pump_(new QTimer(this)), listTimeout_(new QTimer(this)), stateTimer_(new QTimer(this)),
      model_(new ServerListModel(this)), filter_(new ServerFilter(this)),
      source(named(new QComboBox(this), "source")), filter(named(new QLineEdit(this), "filter")),
      hide_empty(named(new QCheckBox(QStringLiteral("Hide empty"), this), "hide_empty")),
      hide_full(named(new QCheckBox(QStringLiteral("Hide full"), this), "hide_full")),
      hide_password(named(new QCheckBox(QStringLiteral("Hide with password"), this), "hide_password")),
      server_list(named(new QTreeView(this), "server_list")),
      refresh(named(new QPushButton(QStringLiteral("Refresh"), this), "refresh")),
      refresh_selected(named(new QPushButton(QStringLiteral("Refresh server"), this), "refresh_selected")),
      stop(named(new QPushButton(QStringLiteral("Stop"), this), "stop")),
      join(named(new QPushButton(QStringLiteral("Join"), this), "join")),
      add_server(named(new QPushButton(QStringLiteral("Add favourite..."), this), "add_server")),
      favourite(named(new QPushButton(QStringLiteral("Add to favourites"), this), "favourite")),
      masters(named(new QPushButton(QStringLiteral("Masters..."), this), "masters")),
      players(named(new QTreeWidget(this), "players")), rules(named(new QTreeWidget(this), "rules")),
      list_state(named(new QLabel(this), "list_state")) {
    setObjectName(QStringLiteral("servers_window"));
    setWindowTitle(QStringLiteral("Servers"));
    // Closing this window does not count towards ending the application when its last window
    // closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    clock_.start();
    source->addItems({QStringLiteral("Internet"), QStringLiteral("LAN"),
                      QStringLiteral("Favourites"), QStringLiteral("Recent")});
    source->setAccessibleName(QStringLiteral("Where servers are looked for"));
    filter->setPlaceholderText(QStringLiteral("Filter: name, map, game or player"));
    filter->setAccessibleName(QStringLiteral("Filter"));
    filter_->setSourceModel(model_);
    filter_->setSortRole(ServerListModel::SortRole);
    filter_->setDynamicSortFilter(false); // rows stay where they are while replies come in
    server_list->setModel(filter_);
    server_list->setRootIsDecorated(false);
    server_list->setUniformRowHeights(true); // thousands of rows: no height asked of each
    server_list->setSortingEnabled(true);
    server_list->setSelectionMode(QAbstractItemView::SingleSelection);
    server_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    server_list->setContextMenuPolicy(Qt::CustomContextMenu);
    server_list->setAccessibleName(QStringLiteral("Servers"));
    server_list->installEventFilter(this);
    // Widths set once from the font: sizing to the contents would measure every row at
    // every reply.
    QHeaderView* header = server_list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(ServerListModel::Name, QHeaderView::Stretch);
    const QFontMetrics metrics = server_list->fontMetrics();
    // The name column is left out because it stretches over whatever the others leave. Each sample
    // text stands for a wide value of its column, measured in the list's font.
    const std::pair<int, const char*> widths[] = {
        {ServerListModel::Map, "q2dm1_xxxxxx"},   {ServerListModel::Game, "baseq2_xx"},
        {ServerListModel::Players, "Players"},   {ServerListModel::Ping, "no answer"},
        {ServerListModel::Password, "Password"}, {ServerListModel::Address, "255.255.255.255:27910"}};
    for (const auto& [column, sample] : widths)
        header->resizeSection(column, metrics.horizontalAdvance(QString::fromLatin1(sample)) + 24);
    for (QTreeWidget* tree : {players, rules}) {
        tree->setRootIsDecorated(false);
        tree->setColumnCount(tree == players ? 3 : 2);
    }
    players->setHeaderLabels({QStringLiteral("Player"), QStringLiteral("Frags"), QStringLiteral("Ping")});
    rules->setHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    players->setAccessibleName(QStringLiteral("Players on the chosen server"));
    rules->setAccessibleName(QStringLiteral("Settings of the chosen server"));
    // The state line can hold text from the network, such as a reply's error string. Left to guess
    // the format, a label would render markup found in it.
    list_state->setTextFormat(Qt::PlainText);
    list_state->setWordWrap(true);
    buildLayout();

    // Port 0 lets the system pick a free port. The two families have a socket each, and sendTo
    // picks by the target's protocol; replies come back to the socket that asked, so both feed
    // readReplies.
    query4_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    query6_->bind(QHostAddress(QHostAddress::AnyIPv6), 0);
    for (QUdpSocket* socket : {query4_, query6_})
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readReplies(socket); });
    pump_->setInterval(kPumpMs);
    pump_->setTimerType(Qt::PreciseTimer);
    connect(pump_, &QTimer::timeout, this, &ServersWindow::pump);
    stateTimer_->setSingleShot(true);
    stateTimer_->setInterval(kStateEveryMs);
    connect(stateTimer_, &QTimer::timeout, this, &ServersWindow::updateState);
    listTimeout_->setSingleShot(true);
    listTimeout_->setInterval(kMasterWaitMs);
    // Runs when the wait for masters or the LAN is over. The masters still in masters_ are the
    // silent ones: with 3 sources pending and 2 of them silent masters, the count falls to 1,
    // which is a download that ends by its own deadline. Emptying masters_ also means that a later
    // reply from one is no longer read as a list.
    connect(listTimeout_, &QTimer::timeout, this, [this] {
        for (const ServerAddress& master : masters_)
            problem(QStringLiteral("%1 did not answer").arg(text(master.text())));
        pendingSources_ -= static_cast<int>(masters_.size());
        masters_.clear();
        lanAskedAt_ = -1; // the LAN search is over
        updateState();
    });

    ui::connectHandler(source, &QComboBox::activated, this, &ServersWindow::sourceChange);
    ui::connectHandler(refresh, &QPushButton::clicked, this, &ServersWindow::refreshClick);
    ui::connectHandler(refresh_selected, &QPushButton::clicked, this,
                       &ServersWindow::refresh_selectedClick);
    ui::connectHandler(stop, &QPushButton::clicked, this, &ServersWindow::stopClick);
    ui::connectHandler(join, &QPushButton::clicked, this, &ServersWindow::joinClick);
    ui::connectHandler(server_list, &QTreeView::doubleClicked, this, &ServersWindow::joinClick);
    ui::connectHandler(add_server, &QPushButton::clicked, this, &ServersWindow::add_serverClick);
    ui::connectHandler(favourite, &QPushButton::clicked, this, &ServersWindow::favouriteClick);
    ui::connectHandler(masters, &QPushButton::clicked, this, &ServersWindow::mastersClick);
    // One function serves the text line and the three boxes, and it passes all four settings each
    // time, so the filter cannot hold a mix of old and new ones.
    const auto filtering = [this] {
        filter_->set(filter->text(), hide_empty->isChecked(), hide_full->isChecked(),
                     hide_password->isChecked());
    };
    connect(filter, &QLineEdit::textChanged, this, filtering);
    for (QCheckBox* box : {hide_empty, hide_full, hide_password})
        connect(box, &QCheckBox::toggled, this, filtering);
    // The view gets its selection model when setModel is called, so this connection has to come
    // after it. Setting another model later would leave it listening to the old one.
    connect(server_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ServersWindow::showDetails);
    auto* copy = new QShortcut(QKeySequence::Copy, server_list);
    // The shortcut works only while the list itself has the focus, so Ctrl+C in the filter line
    // still copies the text marked there.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { copyAddress(false); });
    // F5 lists again, Ctrl+F goes to the filter; Enter in the list joins.
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, refresh,
            [this] { if (refresh->isEnabled()) refresh->click(); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, filter, [this] {
        filter->setFocus(Qt::ShortcutFocusReason);
        filter->selectAll();
    });
    connect(server_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is for the current row and does not open without one. Its join, refresh and
        // favourite entries click the buttons and do not call the handlers, so both ways run
        // through the same connectHandler wiring, and the labels follow the buttons' present text.
        if (!chosen()) return;
        QMenu menu(this);
        menu.addAction(join->text(), this, [this] { join->click(); });
        menu.addAction(QStringLiteral("Refresh this server"), this,
                       [this] { refresh_selected->click(); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Copy the address"), this, [this] { copyAddress(false); });
        menu.addAction(QStringLiteral("Copy the quake2:// link"), this, [this] { copyAddress(true); });
        menu.addAction(favourite->text(), this, [this] { favourite->click(); });
        menu.exec(server_list->viewport()->mapToGlobal(at));
    });
}

ServersWindow::~ServersWindow() {
    // Raising the round also reaches look-up threads that still run: they compare the shared
    // number after the look-up and return without a call back to the window.
    endRound(); // what is under way is dropped, never waited for
}

// Takes Enter before the tree view sees it and joins through the button. Returning true ends the
// key's handling there; other keys and other widgets go on as usual.
bool ServersWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == server_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            join->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ServersWindow::buildLayout() {
    auto* top = new QHBoxLayout;
    top->addWidget(source);
    top->addWidget(filter, 1);
    top->addWidget(hide_empty);
    top->addWidget(hide_full);
    top->addWidget(hide_password);
    auto* details = new QSplitter(Qt::Horizontal, this);
    details->addWidget(players);
    details->addWidget(rules);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(server_list);
    split->addWidget(details);
    // Room gained in height is shared two to one between the server list and the details below it,
    // and neither part can be dragged shut.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    details->setMinimumHeight(fontMetrics().height() * 9); // a few players and settings in view
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {refresh, refresh_selected, stop, add_server, favourite, masters})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(join);
    join->setDefault(true);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(split, 1);
    column->addWidget(list_state);
    column->addLayout(buttons);
    QSize size(900, 560);
    // Width and height are bounded separately. On a screen with 800 by 600 free, 95 percent is 760
    // by 570, so the window opens at 760 by 560.
    if (const QScreen* screen = this->screen()) // never larger than the screen's room for windows
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);
}

void ServersWindow::showServers() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // Only the first showing starts a search. Later ones bring the window forward with the list as
    // it was left, so the chosen row and the replies are kept.
    if (!shownOnce_) {
        shownOnce_ = true;
        startRound();
    }
}

void ServersWindow::showServer(const ServerAddress& address) {
    // Set before showServers, which would otherwise start a round on its first call: the window is
    // to show this one server beside what is already listed, without a search of its own.
    shownOnce_ = true;
    showServers();
    addServer(address);
    model_->flush();
    const QModelIndex row = filter_->mapFromSource(model_->index(*model_->find(address), 0));
    server_list->setCurrentIndex(row);
    server_list->scrollTo(row);
}

void ServersWindow::sourceChange() {
    startRound();
}

void ServersWindow::refreshClick() {
    startRound();
}

void ServersWindow::refresh_selectedClick() {
    if (const auto address = chosen()) resolve(*address);
}

// Drops whatever is under way but leaves the rows as they are. The number is raised before
// anything is cancelled, since cancelling can run handlers at once and they must already find
// their round over. It is harmless when nothing is running, so startRound, stopClick and the
// destructor call it without asking.
void ServersWindow::endRound() {
    ++round_; // lists, look-ups and replies still under way are not taken
    liveRound_->store(round_);
    resolvers().clear(); // look-ups not begun are dropped
    toAdd_.clear();
    // abort makes a reply emit finished from inside this loop. The handler sees the older round
    // and returns before it counts down pendingSources_, which is set to 0 below. The list is
    // moved out first, so nothing run by abort can change what is being walked, and a reply
    // already deleted reads as null.
    for (const QPointer<QNetworkReply>& download : std::exchange(downloads_, {}))
        if (download) download->abort();
    plan_.stop();
    waiting_.clear();
    masters_.clear();
    lanAskedAt_ = -1;
    pendingSources_ = 0;
    listTimeout_->stop();
    pump_->stop();
}

void ServersWindow::stopClick() {
    endRound();
    // Unlike a new round, stopping keeps the rows and the answers so far; the model is told
    // separately because endRound does not touch it.
    model_->stopAsking();
    updateState();
}

// Starts from nothing: the old round is ended first, then the rows, the address maps, the query
// plan and the problems are cleared together. They refer to each other by address or index, so
// keeping one of them would tie new replies to old rows.
void ServersWindow::startRound() {
    endRound();
    model_->clear();
    shownAs_.clear();
    askedAs_.clear();
    lanAnswered_.clear();
    plan_ = servers::QueryPlan{};
    problems_.clear();
    players->clear();
    rules->clear();
    core::Registry& store = settings_.registry();
    switch (source->currentIndex()) {
    case Internet:
        askLists();
        break;
    case Lan:
        askLan();
        break;
    case Favourites:
        addServers(servers::stored::favourites(store));
        break;
    case Recent:
        addServers(servers::stored::recent(store));
        break;
    }
    updateState();
}

void ServersWindow::addServers(const std::vector<ServerAddress>& addresses) {
    // A master's ten thousand are listed a few hundred a pass of the window thread, which
    // stays free for the replies in between.
    const bool draining = !toAdd_.empty();
    toAdd_.insert(toAdd_.end(), addresses.begin(), addresses.end());
    if (!draining) addSome();
}

// Lists and asks one address at once, past the queue, for a server the user named. One that is
// already listed is neither doubled nor asked again.
void ServersWindow::addServer(const ServerAddress& address) {
    if (model_->find(address)) return;
    model_->add(address);
    resolve(address);
}

// Takes up to 500 unlisted addresses and leaves the rest to a pass of its own, queued behind the
// events already waiting. A reply with 1200 new addresses is listed in three passes of 500, 500
// and 200; addresses already listed are skipped and do not count towards the 500.
void ServersWindow::addSome() {
    const unsigned round = round_;
    std::vector<ServerAddress> fresh;
    while (!toAdd_.empty() && fresh.size() < kAddedAPass) {
        if (!model_->find(toAdd_.front())) fresh.push_back(toAdd_.front());
        toAdd_.pop_front();
    }
    // The rows go in before the addresses are resolved, because plan gives up on an address that
    // has no row.
    model_->add(fresh);
    for (const ServerAddress& address : fresh)
        resolve(address);
    if (!toAdd_.empty())
        QTimer::singleShot(0, this, [this, round] {
            // A timer set before the round ended still fires. Without this test it would work on
            // the queue of the next round beside that round's own passes.
            if (round == round_) addSome();
        });
}

// Takes a listed address to plan. A numeric one goes there directly; a name is looked up on the
// pool first and comes back by a queued call, since the model and the plan belong to the window
// thread.
void ServersWindow::resolve(const ServerAddress& address) {
    const QHostAddress numeric(text(address.host));
    if (!numeric.isNull()) {
        plan(address, fromSender(numeric, static_cast<quint16>(address.port)));
        return;
    }
    // Marked before the look-up begins, so that the state line counts the server as being asked
    // while only its name is being resolved.
    if (const auto row = model_->find(address)) model_->setState(*row, ServerListModel::State::Asking);
    const unsigned round = round_;
    const QString name = text(address.host);
    static_cast<void>(QtConcurrent::run(&resolvers(), [this, live = liveRound_, round, name, address] {
        const auto found = lookUp(name, *live, round);
        // The round is tested here against the atomic, as this still runs on the pool thread, and
        // again in the queued call against round_, because the round can end while that call waits
        // in the event queue.
        if (live->load() != round) return;
        QMetaObject::invokeMethod(this, [this, round, found, address] {
            if (round != round_) return;
            const auto row = model_->find(address);
            // The row may have gone while the name was looked up, for instance merged into another
            // by plan.
            if (!row) return;
            if (found)
                plan(address, fromSender(*found, static_cast<quint16>(address.port)));
            else
                model_->setState(*row, ServerListModel::State::NotFound);
            scheduleState();
        }, Qt::QueuedConnection);
    }));
}

// Queues a status request to the numeric address asked on behalf of the row listed as shown.
// shownAs_ leads from the numeric address back to the row, which is how a reply finds it, so one
// numeric address can stand for one row only. Refreshing a server comes here again with the same
// pair, passes the duplicate test and is asked anew.
void ServersWindow::plan(const ServerAddress& shown, const ServerAddress& asked) {
    const auto row = model_->find(shown);
    if (!row) return;
    if (const auto other = shownAs_.find(asked); other != shownAs_.end() && other->second != shown) {
        // The same server under two names: one row, under the name rather than the number.
        const auto kept = model_->find(other->second);
        if (kept) {
            // Two rows proved to be one server, and the new one goes. If the new address is a name
            // and the kept one a number, the kept row takes the name; if both are names, the one
            // planned first stays. Nothing is queued in either case, as the kept row has its
            // request already.
            const bool named = QHostAddress(text(shown.host)).isNull();
            const bool keptNamed = QHostAddress(text(other->second.host)).isNull();
            model_->remove(*row);
            askedAs_.erase(shown);
            if (named && !keptNamed) {
                // Looked up again, because removing the other row may have shifted this one's
                // index.
                const auto at = *model_->find(other->second);
                askedAs_.erase(other->second);
                model_->setAddress(at, shown);
                askedAs_[shown] = asked;
                other->second = shown;
            }
            scheduleState();
            return;
        }
    }
    shownAs_[asked] = shown;
    askedAs_[shown] = asked;
    model_->setState(*row, ServerListModel::State::Asking);
    // waiting_ holds the plan's indexes whose outcome updateState has yet to settle; silence
    // brings no event of its own, so this is how a row comes to say that there was no answer.
    waiting_.insert(plan_.add(asked));
    if (!pump_->isActive()) {
        // The timer's first beat would come 10 ms later, so the first request is sent by hand.
        // While the timer runs, new entries wait for its next beat and the sending rate stays with
        // the plan.
        pump_->start();
        pump();
    }
}

// Goes through the stored entries and passes over those that cannot be read as a source. The timer
// covers the masters; a download has limits of its own in fetchList.
void ServersWindow::askLists() {
    for (const std::string& entry : servers::stored::listSources(settings_.registry())) {
        const auto listed = servers::readListSource(entry);
        if (!listed) continue;
        if (listed->kind == servers::ListSource::Kind::Master)
            askMaster(listed->master);
        else
            fetchList(listed->url, listed->kind == servers::ListSource::Kind::RecordList);
    }
    if (pendingSources_ > 0) listTimeout_->start();
}

// The source is counted before its name is looked up, so the window says that it is asking for
// servers during the look-up as well.
void ServersWindow::askMaster(const ServerAddress& master) {
    ++pendingSources_;
    const auto ask = [this, master](const QHostAddress& found) {
        const ServerAddress numeric = fromSender(found, static_cast<quint16>(master.port));
        // The numeric address is remembered, not the name, because a reply tells nothing but its
        // sender's address and port. Being listed here is what makes readReplies read a datagram
        // as a master's list.
        masters_.insert(numeric);
        sendTo(numeric, servers::masterRequest());
    };
    const QHostAddress numeric(text(master.host));
    if (!numeric.isNull()) {
        ask(numeric);
        return;
    }
    const unsigned round = round_;
    static_cast<void>(QtConcurrent::run(&resolvers(), [this, live = liveRound_, round, master, ask] {
        const auto found = lookUp(text(master.host), *live, round);
        if (live->load() != round) return;
        QMetaObject::invokeMethod(this, [this, round, found, master, ask] {
            if (round != round_) return;
            if (found) {
                ask(*found);
                return;
            }
            problem(QStringLiteral("%1 not found").arg(text(master.text())));
            --pendingSources_;
            updateState();
        }, Qt::QueuedConnection);
    }));
}

// Downloads one HTTP list, in either the record or the text form. The count of pending sources is
// lowered in the finished handler alone, which runs for success, failure and refusal alike.
void ServersWindow::fetchList(const std::string& url, bool records) {
    ++pendingSources_;
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    // This 9 second limit is for a transfer that stands still. One that trickles on would never
    // meet it, which is why the 10 second deadline below covers the whole download.
    request.setTransferTimeout(kMasterWaitMs * 3);
    QNetworkReply* reply = http_->get(request);
    downloads_.emplace_back(reply);
    const unsigned round = round_;
    const QString shown = shortText(QString::fromStdString(url));
    auto body = std::make_shared<QByteArray>();
    auto refusal = std::make_shared<QString>();
    // Keeps the first reason and aborts. The abort leads to the finished handler, which shows this
    // reason in place of the general message for a cancelled request.
    const auto refuse = [reply, refusal](const QString& why) {
        if (refusal->isEmpty()) *refusal = why;
        reply->abort();
    };
    // Read as it arrives, so that an endless body is refused at the bound, not held.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, refuse] {
        *body += reply->read(kMostListBytes + 1 - body->size());
        // Each read may take one byte more than the bound leaves, so an oversized list shows
        // itself at 4194305 bytes without more being held; a list of exactly 4194304 bytes is
        // accepted.
        if (body->size() > kMostListBytes) refuse(QStringLiteral("the list is larger than 4 MB"));
    });
    // The reply is the timer's context object, so a reply that has finished and been deleted takes
    // the deadline with it.
    QTimer::singleShot(kListDeadlineMs, reply, [refuse] {
        refuse(QStringLiteral("the list did not come within %1 s").arg(kListDeadlineMs / 1000));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, records, round, shown, body, refusal] {
        reply->deleteLater();
        // This test stands before the count goes down: endRound has already set it to 0, and the
        // sources counted since then belong to the new round.
        if (round != round_) return;
        --pendingSources_;
        if (!refusal->isEmpty() || reply->error() != QNetworkReply::NoError) {
            QString why = *refusal;
            if (why.isEmpty())
                why = reply->errorString().startsWith(QLatin1String("Decompression failed"))
                          ? QStringLiteral("the list's compressed body could not be read")
                          : shortText(reply->errorString());
            problem(QStringLiteral("%1: %2").arg(shown, why));
            updateState();
            return;
        }
        *body += reply->read(kMostListBytes + 1 - body->size());
        // Bytes that arrived without a readyRead of their own are read just above, so the bound is
        // tested once more before the list is parsed.
        if (body->size() > kMostListBytes) {
            problem(QStringLiteral("%1: the list is larger than 4 MB").arg(shown));
            updateState();
            return;
        }
        const std::string_view bytes(body->data(), static_cast<std::size_t>(body->size()));
        addServers(records ? servers::readRecordList(bytes) : servers::readTextList(bytes));
        // With no master left to answer and no download pending, there is nothing the timer could
        // still report.
        if (masters_.empty() && pendingSources_ <= 0) listTimeout_->stop();
        scheduleState();
    });
}

void ServersWindow::askLan() {
    // Every network's broadcast address, and this computer's own servers.
    QList<QHostAddress> targets{QHostAddress(QHostAddress::Broadcast),
                                QHostAddress(QHostAddress::LocalHost)};
    // Interfaces that are down are passed over. IPv6 entries have no broadcast address and drop
    // out by the null test, and two interfaces on one network would give the same address twice,
    // so it is taken once.
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces())
        if (face.flags().testFlag(QNetworkInterface::IsUp))
            for (const QNetworkAddressEntry& entry : face.addressEntries())
                if (!entry.broadcast().isNull() && !targets.contains(entry.broadcast()))
                    targets << entry.broadcast();
    const std::string request = servers::statusRequest();
    // One moment serves the whole search: LAN pings are counted from it. A value of 0 or more also
    // tells readReplies that unasked senders may be taken as LAN servers; -1 means no search is
    // running.
    lanAskedAt_ = now();
    for (int port = kLanFirstPort; port <= kLanLastPort; ++port)
        for (const QHostAddress& target : targets)
            query4_->writeDatagram(request.data(), static_cast<qint64>(request.size()), target,
                                   static_cast<quint16>(port));
    listTimeout_->start(); // the replies to this broadcast are taken until then
}

// Expects a numeric host. Only a network error is made into a problem for the state line; any
// other failed send is passed over here, and the server or master then simply counts as one that
// did not answer.
void ServersWindow::sendTo(const ServerAddress& numeric, const std::string& bytes) {
    const QHostAddress target(text(numeric.host));
    QUdpSocket* socket = target.protocol() == QAbstractSocket::IPv6Protocol ? query6_ : query4_;
    if (socket->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), target,
                              static_cast<quint16>(numeric.port)) < 0 &&
        socket->error() == QAbstractSocket::NetworkError)
        problem(QStringLiteral("no network"));
}

void ServersWindow::problem(const QString& text) {
    // Each text is kept once, so a lost network that fails hundreds of sends is still told as a
    // single "no network".
    if (!problems_.contains(text)) problems_ << text;
}

// Sends all that the plan allows at this moment, first requests and repeats alike, then stops the
// timer once nothing more is due. plan starts it again when a server is added.
void ServersWindow::pump() {
    const std::int64_t t = now();
    while (const auto next = plan_.next(t))
        sendTo(plan_.address(*next), servers::statusRequest());
    if (!plan_.nextDue(t)) pump_->stop();
    scheduleState();
}

void ServersWindow::scheduleState() {
    // A running timer is left alone. Restarting it at every reply would put the update off for as
    // long as replies keep coming less than 100 ms apart.
    if (!stateTimer_->isActive()) stateTimer_->start();
}

// Reads until nothing is pending, including datagrams that are then ignored, because Qt does not
// signal readyRead again while one is left unread. What a datagram means is settled by its sender:
// first a master being waited for, then a server in the plan, and last a LAN server.
void ServersWindow::readReplies(QUdpSocket* socket) {
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram(servers::kMostReplyBytes);
        const ServerAddress from =
            fromSender(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        const QByteArray bytes = datagram.data();
        const std::string_view view(bytes.data(), static_cast<std::size_t>(bytes.size()));
        if (masters_.count(from)) {
            // The master is crossed off whatever its bytes hold, so one datagram from each is read
            // as a list and a second is not.
            masters_.erase(from);
            --pendingSources_;
            addServers(servers::readMasterReply(view));
            if (masters_.empty() && pendingSources_ <= 0) listTimeout_->stop();
        } else if (const auto index = plan_.find(from)) {
            // Only a readable status answers: anything else leaves the tries going.
            auto status = servers::readStatus(view);
            if (!status) continue;
            // The plan works out the ping from its own sending time. It gives none when this reply
            // is not to be counted, and the row then stays as it is.
            const auto ping = plan_.answered(*index, now());
            const auto shown = shownAs_.find(from);
            if (!ping || shown == shownAs_.end()) continue;
            if (const auto row = model_->find(shown->second)) {
                model_->setStatus(*row, std::move(*status), *ping);
                // Only the chosen server's details are on view, so replies from the others leave
                // the two tables alone.
                if (chosen() == shown->second) showDetails();
            }
        } else if (lanAskedAt_ >= 0 && from.port >= kLanFirstPort && from.port <= kLanLastPort) {
            // This comes after the plan's branch, so a LAN server that was refreshed by itself is
            // answered there, with a ping counted from its own request and not from the start of
            // the search.
            takeLanReply(from, bytes);
        } // anything else was not asked for: ignored
    }
    scheduleState();
}

// A LAN server is listed because it answered, so its row is made here together with its status and
// never passes through the plan. Only the first readable reply from an address counts, as one
// server can be reached by several of the broadcasts.
void ServersWindow::takeLanReply(const ServerAddress& from, const QByteArray& bytes) {
    if (lanAnswered_.size() >= kMostLanServers || lanAnswered_.count(from)) return;
    auto status = servers::readStatus(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    if (!status) return;
    // Noted only after the status was read, so an unreadable datagram neither uses up one of the
    // 1000 places nor shuts out a good reply from the same address.
    lanAnswered_.insert(from);
    const int row = model_->add(from);
    // A reply taken at 1042 to a search begun at 1000 gets a ping of 42.
    model_->setStatus(row, std::move(*status), static_cast<int>(now() - lanAskedAt_));
}

// Fills both tables for the current row and is also called when that row's reply arrives or its
// favourite state changes. They are emptied first, so a server that has not answered shows nothing
// in place of its predecessor's players.
void ServersWindow::showDetails() {
    players->clear();
    rules->clear();
    const auto address = chosen();
    if (!address) return;
    const bool isFavourite = [&] {
        const auto list = servers::stored::favourites(settings_.registry());
        return std::find(list.begin(), list.end(), *address) != list.end();
    }();
    favourite->setText(isFavourite ? QStringLiteral("Remove from favourites")
                                   : QStringLiteral("Add to favourites"));
    const auto row = model_->find(*address);
    if (!row) return;
    const auto& status = model_->row(*row).status;
    if (!status) return;
    // Sorts a copy, so the model keeps the server's own order. Highest frags come first and equal
    // ones keep their order: 12, 30, 12 becomes 30 and then the two twelves as they came.
    auto sorted = status->players;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.frags > b.frags; });
    for (const auto& player : sorted)
        new QTreeWidgetItem(players, {text(player.name), QString::number(player.frags),
                                      QString::number(player.ping)});
    for (const auto& [key, value] : status->rules)
        new QTreeWidgetItem(rules, {text(key), text(value)});
}

// The view counts rows as sorted and filtered, the model as they were added, so the current index
// has to be mapped before it is used on model_.
std::optional<ServerAddress> ServersWindow::chosen() const {
    const QModelIndex current = filter_->mapToSource(server_list->currentIndex());
    if (!current.isValid()) return std::nullopt;
    return model_->row(current.row()).address;
}

QStringList ServersWindow::rowText(const ServerAddress& address) const {
    const auto row = model_->find(address);
    return row ? model_->text(*row) : QStringList();
}

// Checks everything that can refuse the join before a file is written or a process started. Each
// refusal is thrown as core::Error with the text for the user, while a cancelled password question
// just ends the handler.
void ServersWindow::joinClick() {
    const auto address = chosen();
    if (!address) throw core::Error("Choose a server to join");
    const auto row = model_->find(*address);
    // The conditional expression yields a copy, which the reference keeps alive. Replies handled
    // while the password question is open can therefore change the row without changing the status
    // used here.
    const auto& status = row ? model_->row(*row).status : std::nullopt;
    // A server that has not answered can still be joined, with baseq2 taken as its game. One that
    // has answered must name a usable game folder.
    const auto game = status ? servers::serverGame(*status) : std::optional<std::string>("baseq2");
    if (!game) throw core::Error("This server's game folder has a name no game folder can have");
    QString folder;
    settings_.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, folder);
    if (folder.isEmpty()) throw core::Error("Choose the Quake 2 folder in the main window first");
    std::string password;
    if (status && servers::needsPassword(*status)) {
        const auto typed = ui::Application::instance().askText(
            QStringLiteral("%1 needs a password:").arg(text(address->text())), {}, true);
        if (!typed) return;
        password = ui::fileText(*typed);
    }
    const auto plan = servers::joinPlan(ui::pathText(folder), joiningEngine(folder), *game,
                                        *address, password);
    // The plan's files are written before the launch, so that they are in place when the started
    // program looks for them.
    core::run_plan::writeFiles(plan);
    std::int64_t process = 0;
    const bool started = ui::Application::instance().launch(plan.start, &process);
    // Told whether or not the launch succeeded; the process number stays 0 unless launch fills it
    // in. Only a join that started goes into the recent servers.
    settings_.secretFiles().started(plan, process);
    if (started) servers::stored::addRecent(settings_.registry(), *address);
}

// The engine chosen for the folder is used unless it is a dedicated server. The replacement holds
// for this join alone: the stored choice is not changed, and the state line tells which engine was
// taken.
core::engines::Engine ServersWindow::joiningEngine(const QString& folder) {
    const core::engines::Engine chosen = settings_.engineFor(folder);
    if (!chosen.dedicated) return chosen;
    // A dedicated server cannot join: the folder's first game engine does, as the Server
    // window's Join does.
    const auto client = servers::clientEngine(core::engines::enginesFor(ui::pathText(folder)));
    if (!client) return chosen; // joinPlan says why it cannot
    note(QStringLiteral("Joined with %1: %2, chosen in the Quake 2 picker, is a dedicated server.")
             .arg(ui::fromPathText(client->label), ui::fromPathText(chosen.label)));
    return *client;
}

void ServersWindow::add_serverClick() {
    const auto typed = ui::Application::instance().askText(
        QStringLiteral("The favourite's address: a host name, an IPv4 address or an IPv6 address "
                       "in brackets, and :port when it is not 27910"),
        {});
    if (!typed || typed->trimmed().isEmpty()) return;
    const auto address = servers::readAddress(typed->trimmed().toStdString());
    if (!address) throw core::Error("\"" + typed->trimmed().toStdString() + "\" is not a server address");
    // Saved first: when the favourites are full or the store refuses, this throws, and the server
    // is not listed as though it had been kept.
    changeFavourite(*address, true);
    addServer(*address);
}

void ServersWindow::changeFavourite(const ServerAddress& address, bool add) {
    namespace stored = servers::stored;
    // Full and Refused are turned into errors with their own texts; any other result counts as
    // done and is passed over in silence.
    const auto done = add ? stored::addFavourite(settings_.registry(), address)
                          : stored::removeFavourite(settings_.registry(), address);
    if (done == stored::Change::Full)
        throw core::Error("Tarnwick keeps at most " + std::to_string(stored::kMostFavourites) +
                          " favourites: remove one first");
    if (done == stored::Change::Refused)
        throw core::Error(core::store::refusalMessage(settings_.registry()));
}

void ServersWindow::favouriteClick() {
    const auto address = chosen();
    if (!address) throw core::Error("Choose a server first");
    const auto list = servers::stored::favourites(settings_.registry());
    // Whether to add or remove is decided from the stored list at the time of the click, not from
    // the button's text. The row itself stays, so a favourite removed while the favourites are
    // shown is listed until the next refresh.
    changeFavourite(*address, std::find(list.begin(), list.end(), *address) == list.end());
    showDetails();
}

// Nothing is stored unless the dialog is accepted. Saving starts no search, so changed sources are
// first asked in the next Internet round.
void ServersWindow::mastersClick() {
    MastersDialog dialog(servers::stored::listSources(settings_.registry()),
                         ui::Application::instance().boxOwner());
    if (dialog.exec() != QDialog::Accepted) return;
    if (!servers::stored::saveListSources(settings_.registry(), dialog.entries()))
        throw core::Error(core::store::refusalMessage(settings_.registry()));
}

void ServersWindow::copyAddress(bool asLink) {
    if (const auto address = chosen())
        QApplication::clipboard()->setText(
            text((asLink ? std::string("quake2://") : std::string()) + address->text()));
}

// The message shares its label with the state line and lasts until updateState next writes there.
void ServersWindow::note(const QString& line) {
    list_state->setText(line);
}

// Settles the requests that have ended, then counts the rows afresh and writes the state line.
// Counting from the model each time means there are no running totals to keep right when rows are
// merged, removed or asked again.
void ServersWindow::updateState() {
    for (auto index = waiting_.begin(); index != waiting_.end();) {
        const auto state = plan_.state(*index);
        if (state == servers::QueryPlan::State::Asked || state == servers::QueryPlan::State::Waiting) {
            ++index;
            continue;
        }
        // An answered request needs nothing here, because readReplies has already set its row.
        // Ended requests leave waiting_ either way, so each is settled once.
        if (state == servers::QueryPlan::State::NoAnswer)
            if (const auto shown = shownAs_.find(plan_.address(*index)); shown != shownAs_.end())
                if (const auto row = model_->find(shown->second))
                    model_->setState(*row, ServerListModel::State::NoAnswer);
        index = waiting_.erase(index);
    }
    // Names that were not found count as no answer. Stopped rows appear in the total alone, so 10
    // servers with 6 answers and 4 stopped read "10 servers: 6 answered, 0 no answer."
    int answered = 0, silent = 0, asking = 0;
    for (int row = 0; row < model_->size(); ++row) {
        switch (model_->row(row).state) {
        case ServerListModel::State::Answered: ++answered; break;
        case ServerListModel::State::NoAnswer:
        case ServerListModel::State::NotFound: ++silent; break;
        case ServerListModel::State::Asking: ++asking; break;
        case ServerListModel::State::Stopped: break;
        }
    }
    QString line;
    const QString problems = problems_.join(QStringLiteral("; "));
    if (model_->size() == 0) {
        line = pendingSources_ > 0 ? QStringLiteral("Asking for servers...")
               : problems_.isEmpty() ? QStringLiteral("No servers found.")
                                     : QStringLiteral("No server list could be reached: %1.").arg(problems);
    } else {
        line = (model_->size() == 1 ? QStringLiteral("1 server")
                                    : QStringLiteral("%1 servers").arg(model_->size())) +
               QStringLiteral(": %1 answered, %2 no answer").arg(answered).arg(silent);
        if (asking > 0) line += QStringLiteral(", %1 being asked").arg(asking);
        if (!problems_.isEmpty()) line += QStringLiteral(" (%1)").arg(problems);
        line += '.';
    }
    note(line);
    // Stop stays available as long as a row is being asked or a source is pending, even before the
    // first server is listed.
    stop->setEnabled(asking > 0 || pendingSources_ > 0);
}
