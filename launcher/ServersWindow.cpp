#include "ServersWindow.h"

#include "LauncherWindows.h"

#include "core/errors.h"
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
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QVBoxLayout>

namespace servers = core::servers;
using servers::ServerAddress;
using ui::named;

namespace {
constexpr int kMasterWaitMs = 3000;      // how long masters and lists have to answer
constexpr int kLanFirstPort = 27910;     // the ports a LAN search asks, as the engines use
constexpr int kLanLastPort = 27914;
constexpr qint64 kMostListBytes = 4 << 20; // an HTTP list larger than this is cut off
constexpr int kStateEveryMs = 100;      // the state line follows a refresh this often
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kSearchRole = Qt::UserRole + 2;  // name, map, game and players, lower case
constexpr int kPlayersRole = Qt::UserRole + 3; // -1 until it answered
constexpr int kMaxRole = Qt::UserRole + 4;
constexpr int kPasswordRole = Qt::UserRole + 5;

QString text(const std::string& plain) {
    return QString::fromLatin1(plain); // the readers give plain ASCII
}

// The cell of a row's column.
QModelIndex cell(const QPersistentModelIndex& row, int column) {
    return row.model()->index(row.row(), column, row.parent());
}

ServerAddress fromSender(const QHostAddress& sender, quint16 port) {
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    const QString host = isIpv4 ? QHostAddress(ipv4).toString() : sender.toString();
    return {host.toStdString(), port};
}
} // namespace

/** Hides rows as the filter line and the three boxes say. */
class ServerFilter final : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void set(const QString& text, bool empty, bool full, bool password) {
        text_ = text.trimmed().toLower();
        hideEmpty_ = empty;
        hideFull_ = full;
        hidePassword_ = password;
        invalidateFilter();
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex first = sourceModel()->index(row, 0, parent);
        const int players = first.data(kPlayersRole).toInt();
        const int most = first.data(kMaxRole).toInt();
        if (hideEmpty_ && players == 0) return false;
        if (hideFull_ && players >= 0 && most > 0 && players >= most) return false;
        if (hidePassword_ && first.data(kPasswordRole).toBool()) return false;
        return text_.isEmpty() || first.data(kSearchRole).toString().contains(text_);
    }

  private:
    QString text_;
    bool hideEmpty_ = false, hideFull_ = false, hidePassword_ = false;
};

ServersWindow::ServersWindow(LauncherWindows& windows)
    : QWidget(nullptr, Qt::Window), windows_(windows), query4_(new QUdpSocket(this)),
      query6_(new QUdpSocket(this)), http_(new QNetworkAccessManager(this)),
      pump_(new QTimer(this)), listTimeout_(new QTimer(this)), stateTimer_(new QTimer(this)),
      model_(new QStandardItemModel(0, ColumnCount, this)), filter_(new ServerFilter(this)),
      source(named(new QComboBox(this), "source")), filter(named(new QLineEdit(this), "filter")),
      hide_empty(named(new QCheckBox(QStringLiteral("Hide empty"), this), "hide_empty")),
      hide_full(named(new QCheckBox(QStringLiteral("Hide full"), this), "hide_full")),
      hide_password(named(new QCheckBox(QStringLiteral("Hide with password"), this), "hide_password")),
      server_list(named(new QTreeView(this), "server_list")),
      refresh(named(new QPushButton(QStringLiteral("Refresh"), this), "refresh")),
      refresh_selected(named(new QPushButton(QStringLiteral("Refresh server"), this), "refresh_selected")),
      stop(named(new QPushButton(QStringLiteral("Stop"), this), "stop")),
      join(named(new QPushButton(QStringLiteral("Join"), this), "join")),
      add_server(named(new QPushButton(QStringLiteral("Add server..."), this), "add_server")),
      favourite(named(new QPushButton(QStringLiteral("Add to favourites"), this), "favourite")),
      masters(named(new QPushButton(QStringLiteral("Masters..."), this), "masters")),
      players(named(new QTreeWidget(this), "players")), rules(named(new QTreeWidget(this), "rules")),
      list_state(named(new QLabel(this), "list_state")) {
    setObjectName(QStringLiteral("servers_window"));
    setWindowTitle(QStringLiteral("Servers"));
    setAttribute(Qt::WA_QuitOnClose, false);
    clock_.start();
    source->addItems({QStringLiteral("Internet"), QStringLiteral("LAN"),
                      QStringLiteral("Favourites"), QStringLiteral("Recent")});
    source->setAccessibleName(QStringLiteral("Where servers are looked for"));
    filter->setPlaceholderText(QStringLiteral("Filter: name, map, game or player"));
    filter->setAccessibleName(QStringLiteral("Filter"));
    model_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Map"),
                                       QStringLiteral("Game"), QStringLiteral("Players"),
                                       QStringLiteral("Ping"), QStringLiteral("Password"),
                                       QStringLiteral("Address")});
    filter_->setSourceModel(model_);
    filter_->setSortRole(kSortRole);
    filter_->setDynamicSortFilter(false); // rows stay where they are while replies come in
    server_list->setModel(filter_);
    server_list->setRootIsDecorated(false);
    server_list->setSortingEnabled(true);
    server_list->setSelectionMode(QAbstractItemView::SingleSelection);
    server_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    server_list->setContextMenuPolicy(Qt::CustomContextMenu);
    server_list->setAccessibleName(QStringLiteral("Servers"));
    server_list->installEventFilter(this);
    server_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    server_list->header()->setSectionResizeMode(Name, QHeaderView::Stretch);
    server_list->header()->setMinimumSectionSize(
        server_list->fontMetrics().horizontalAdvance(QStringLiteral("no answer")) + 16);
    server_list->header()->setStretchLastSection(false);
    for (QTreeWidget* tree : {players, rules}) {
        tree->setRootIsDecorated(false);
        tree->setColumnCount(tree == players ? 3 : 2);
    }
    players->setHeaderLabels({QStringLiteral("Player"), QStringLiteral("Frags"), QStringLiteral("Ping")});
    rules->setHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    players->setAccessibleName(QStringLiteral("Players on the chosen server"));
    rules->setAccessibleName(QStringLiteral("Settings of the chosen server"));
    list_state->setTextFormat(Qt::PlainText);
    list_state->setWordWrap(true);
    buildLayout();

    query4_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    query6_->bind(QHostAddress(QHostAddress::AnyIPv6), 0);
    for (QUdpSocket* socket : {query4_, query6_})
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readReplies(socket); });
    pump_->setSingleShot(true);
    pump_->setTimerType(Qt::PreciseTimer);
    connect(pump_, &QTimer::timeout, this, &ServersWindow::pump);
    stateTimer_->setSingleShot(true);
    stateTimer_->setInterval(kStateEveryMs);
    connect(stateTimer_, &QTimer::timeout, this, &ServersWindow::updateState);
    listTimeout_->setSingleShot(true);
    listTimeout_->setInterval(kMasterWaitMs);
    connect(listTimeout_, &QTimer::timeout, this, [this] {
        for (const ServerAddress& master : masters_)
            problems_ << QStringLiteral("%1 did not answer").arg(text(master.text()));
        masters_.clear();
        pendingSources_ = 0;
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
    const auto filtering = [this] {
        filter_->set(filter->text(), hide_empty->isChecked(), hide_full->isChecked(),
                     hide_password->isChecked());
    };
    connect(filter, &QLineEdit::textChanged, this, filtering);
    for (QCheckBox* box : {hide_empty, hide_full, hide_password})
        connect(box, &QCheckBox::toggled, this, filtering);
    connect(server_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ServersWindow::showDetails);
    auto* copy = new QShortcut(QKeySequence::Copy, server_list);
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { copyAddress(false); });
    connect(server_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!chosen()) return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Copy the address"), this, [this] { copyAddress(false); });
        menu.addAction(QStringLiteral("Copy the quake2:// link"), this, [this] { copyAddress(true); });
        menu.addAction(favourite->text(), this, [this] { favourite->click(); });
        menu.exec(server_list->viewport()->mapToGlobal(at));
    });
}

ServersWindow::~ServersWindow() = default;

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
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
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
    resize(900, 560);
}

void ServersWindow::showServers() {
    show();
    raise();
    activateWindow();
    if (!shownOnce_) {
        shownOnce_ = true;
        startRound();
    }
}

void ServersWindow::showServer(const ServerAddress& address) {
    shownOnce_ = true;
    showServers();
    addServer(address);
    const QModelIndex row = filter_->mapFromSource(servers_[address].row);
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

void ServersWindow::stopClick() {
    plan_.stop();
    for (const std::size_t index : waiting_)
        if (const auto shown = shownAs_.find(plan_.address(index)); shown != shownAs_.end())
            model_->setData(cell(servers_[shown->second].row, Ping), QString());
    waiting_.clear();
    masters_.clear();
    pendingSources_ = 0;
    listTimeout_->stop();
    pump_->stop();
    ++round_; // lists and look-ups still under way are not taken
    updateState();
}

void ServersWindow::startRound() {
    stopClick();
    model_->removeRows(0, model_->rowCount());
    servers_.clear();
    shownAs_.clear();
    plan_ = servers::QueryPlan{};
    problems_.clear();
    lanPorts_.clear();
    players->clear();
    rules->clear();
    core::Registry& store = windows_.registry();
    switch (source->currentIndex()) {
    case Internet:
        askLists();
        break;
    case Lan:
        askLan();
        break;
    case Favourites:
        for (const ServerAddress& address : servers::stored::favourites(store))
            addServer(address);
        break;
    case Recent:
        for (const ServerAddress& address : servers::stored::recent(store))
            addServer(address);
        break;
    }
    updateState();
}

void ServersWindow::addServer(const ServerAddress& address) {
    if (servers_.count(address)) return;
    QList<QStandardItem*> cells;
    for (int column = 0; column < ColumnCount; ++column)
        cells << new QStandardItem;
    cells[Name]->setText(text(address.host));
    cells[Name]->setData(text(address.host).toLower(), kSearchRole);
    cells[Name]->setData(-1, kPlayersRole);
    cells[Address]->setText(text(address.text()));
    for (QStandardItem* cell : cells)
        cell->setData(cell->text().toLower(), kSortRole);
    cells[Players]->setData(-1, kSortRole);
    cells[Ping]->setData(INT_MAX, kSortRole);
    model_->appendRow(cells);
    servers_[address].row = QPersistentModelIndex(model_->indexFromItem(cells[Name]));
    resolve(address);
}

void ServersWindow::resolve(const ServerAddress& address) {
    const QHostAddress numeric(text(address.host));
    if (!numeric.isNull()) {
        plan(address, fromSender(numeric, static_cast<quint16>(address.port)));
        return;
    }
    // Looked up off the window thread; the answer of an earlier round is not taken.
    const unsigned round = round_;
    QHostInfo::lookupHost(text(address.host), this, [this, address, round](const QHostInfo& info) {
        if (round != round_ || !servers_.count(address)) return;
        for (const QHostAddress& found : info.addresses())
            if (found.protocol() == QAbstractSocket::IPv4Protocol) {
                plan(address, fromSender(found, static_cast<quint16>(address.port)));
                return;
            }
        if (!info.addresses().isEmpty()) {
            plan(address, fromSender(info.addresses().front(), static_cast<quint16>(address.port)));
            return;
        }
        model_->setData(cell(servers_[address].row, Ping), QStringLiteral("not found"));
    });
}

void ServersWindow::plan(const ServerAddress& shown, const ServerAddress& asked) {
    shownAs_[asked] = shown;
    servers_[shown].asked = asked;
    waiting_.insert(plan_.add(asked));
    // A master's thousand servers are planned at once and sent as the rate allows, not one
    // round of the window thread each.
    if (!pump_->isActive() || pump_->remainingTime() > 0) pump_->start(0);
}

void ServersWindow::askLists() {
    for (const std::string& entry : servers::stored::listSources(windows_.registry())) {
        const auto listed = servers::readListSource(entry);
        if (!listed) continue;
        if (listed->kind == servers::ListSource::Kind::Master)
            askMaster(listed->master);
        else
            fetchList(listed->url, listed->kind == servers::ListSource::Kind::RecordList);
    }
    if (pendingSources_ > 0) listTimeout_->start();
}

void ServersWindow::askMaster(const ServerAddress& master) {
    ++pendingSources_;
    const unsigned round = round_;
    const auto ask = [this, master](const QHostAddress& found) {
        const ServerAddress numeric = fromSender(found, static_cast<quint16>(master.port));
        masters_.insert(numeric);
        sendTo(numeric, servers::masterRequest());
    };
    const QHostAddress numeric(text(master.host));
    if (!numeric.isNull()) {
        ask(numeric);
        return;
    }
    QHostInfo::lookupHost(text(master.host), this, [this, master, round, ask](const QHostInfo& info) {
        if (round != round_) return;
        const auto found = std::find_if(info.addresses().begin(), info.addresses().end(),
                                        [](const QHostAddress& a) {
                                            return a.protocol() == QAbstractSocket::IPv4Protocol;
                                        });
        if (found == info.addresses().end()) {
            problems_ << QStringLiteral("master %1 not found").arg(text(master.host));
            --pendingSources_;
            updateState();
            return;
        }
        ask(*found);
    });
}

void ServersWindow::fetchList(const std::string& url, bool records) {
    ++pendingSources_;
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setTransferTimeout(kMasterWaitMs * 3);
    QNetworkReply* reply = http_->get(request);
    const unsigned round = round_;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMostListBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, records, round, url] {
        reply->deleteLater();
        if (round != round_) return;
        --pendingSources_;
        if (reply->error() != QNetworkReply::NoError) {
            problems_ << QStringLiteral("%1: %2").arg(QString::fromStdString(url), reply->errorString());
            updateState();
            return;
        }
        const QByteArray body = reply->read(kMostListBytes);
        const std::string_view bytes(body.data(), static_cast<std::size_t>(body.size()));
        takeList(records ? servers::readRecordList(bytes) : servers::readTextList(bytes));
    });
}

void ServersWindow::askLan() {
    // Every network's broadcast address, and this computer's own servers.
    QList<QHostAddress> targets{QHostAddress(QHostAddress::Broadcast),
                                QHostAddress(QHostAddress::LocalHost)};
    for (const QNetworkInterface& face : QNetworkInterface::allInterfaces())
        if (face.flags().testFlag(QNetworkInterface::IsUp))
            for (const QNetworkAddressEntry& entry : face.addressEntries())
                if (!entry.broadcast().isNull() && !targets.contains(entry.broadcast()))
                    targets << entry.broadcast();
    const std::string request = servers::statusRequest();
    lanAskedAt_ = now();
    for (int port = kLanFirstPort; port <= kLanLastPort; ++port) {
        lanPorts_.insert(port);
        for (const QHostAddress& target : targets)
            query4_->writeDatagram(request.data(), static_cast<qint64>(request.size()), target,
                                   static_cast<quint16>(port));
    }
}

void ServersWindow::sendTo(const ServerAddress& numeric, const std::string& bytes) {
    const QHostAddress target(text(numeric.host));
    QUdpSocket* socket = target.protocol() == QAbstractSocket::IPv6Protocol ? query6_ : query4_;
    if (socket->writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), target,
                              static_cast<quint16>(numeric.port)) < 0 &&
        socket->error() == QAbstractSocket::NetworkError &&
        !problems_.contains(QStringLiteral("no network")))
        problems_ << QStringLiteral("no network");
}

void ServersWindow::pump() {
    const std::int64_t t = now();
    while (const auto next = plan_.next(t))
        sendTo(plan_.address(*next), servers::statusRequest());
    for (auto index = waiting_.begin(); index != waiting_.end();) {
        const auto state = plan_.state(*index);
        if (state == servers::QueryPlan::State::NoAnswer) {
            if (const auto shown = shownAs_.find(plan_.address(*index)); shown != shownAs_.end())
                showRow(shown->second);
        }
        if (state == servers::QueryPlan::State::Asked || state == servers::QueryPlan::State::Waiting)
            ++index;
        else
            index = waiting_.erase(index);
    }
    if (const auto due = plan_.nextDue(t))
        pump_->start(static_cast<int>(std::max<std::int64_t>(0, *due - t)));
    scheduleState();
}

void ServersWindow::scheduleState() {
    if (!stateTimer_->isActive()) stateTimer_->start();
}

void ServersWindow::readReplies(QUdpSocket* socket) {
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram(servers::kMostReplyBytes);
        const ServerAddress from =
            fromSender(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        const QByteArray bytes = datagram.data();
        if (masters_.count(from)) {
            masters_.erase(from);
            --pendingSources_;
            takeList(servers::readMasterReply(std::string_view(bytes.data(), bytes.size())));
        } else if (const auto index = plan_.find(from)) {
            if (plan_.answered(*index, now())) takeStatus(from, bytes);
        } else if (lanPorts_.count(from.port)) {
            // A server that answered the LAN search: listed with the broadcast's round trip,
            // and asked on its own as every server is.
            addServer(from);
            servers_[from].ping = static_cast<int>(now() - lanAskedAt_);
            takeStatus(from, bytes);
        } // anything else was not asked for: ignored
    }
    scheduleState();
}

void ServersWindow::takeList(const std::vector<ServerAddress>& addresses) {
    for (const ServerAddress& address : addresses)
        addServer(address);
    if (masters_.empty() && pendingSources_ <= 0) listTimeout_->stop();
    scheduleState();
}

void ServersWindow::takeStatus(const ServerAddress& from, const QByteArray& bytes) {
    auto status = servers::readStatus(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    if (!status) return;
    const auto shown = shownAs_.count(from) ? shownAs_[from] : from;
    servers_[shown].status = std::move(status);
    showRow(shown);
    if (chosen() == shown) showDetails();
}

void ServersWindow::showRow(const ServerAddress& address) {
    const Server& server = servers_[address];
    const auto set = [&](int column, const QString& shown, const QVariant& sort) {
        model_->setData(cell(server.row, column), shown);
        model_->setData(cell(server.row, column), sort, kSortRole);
    };
    const auto index = server.asked ? plan_.find(*server.asked) : std::nullopt;
    const bool answered = index && plan_.state(*index) == servers::QueryPlan::State::Answered;
    const QColor colour = answered || server.status ? palette().color(QPalette::Text)
                                                    : palette().color(QPalette::Disabled, QPalette::Text);
    for (int column = 0; column < ColumnCount; ++column)
        model_->setData(cell(server.row, column), colour, Qt::ForegroundRole);
    if (!server.status) {
        if (index && plan_.state(*index) == servers::QueryPlan::State::NoAnswer)
            set(Ping, QStringLiteral("no answer"), INT_MAX);
        return;
    }
    const servers::Status& status = *server.status;
    const QString name = text(status.rule("hostname"));
    const QString map = text(status.rule("mapname"));
    const QString game = text(servers::serverGame(status).value_or(status.rule("gamedir")));
    const int count = static_cast<int>(status.players.size());
    const int most = QString::fromStdString(status.rule("maxclients")).toInt();
    const bool password = servers::needsPassword(status);
    set(Name, name.isEmpty() ? text(address.host) : name, name.toLower());
    set(Map, map, map.toLower());
    set(Game, game, game.toLower());
    set(Players, QStringLiteral("%1/%2").arg(count).arg(most), count);
    const int ping = answered ? plan_.ping(*index) : server.ping;
    set(Ping, ping >= 0 ? QString::number(ping) : QString(), ping >= 0 ? ping : INT_MAX);
    set(Password, password ? QStringLiteral("yes") : QString(), password ? 1 : 0);
    QString search = name + ' ' + map + ' ' + game;
    for (const auto& player : status.players)
        search += ' ' + text(player.name);
    model_->setData(server.row, search.toLower(), kSearchRole);
    model_->setData(server.row, count, kPlayersRole);
    model_->setData(server.row, most, kMaxRole);
    model_->setData(server.row, password, kPasswordRole);
}

void ServersWindow::showDetails() {
    players->clear();
    rules->clear();
    const auto address = chosen();
    if (!address) return;
    const bool isFavourite = [&] {
        const auto list = servers::stored::favourites(windows_.registry());
        return std::find(list.begin(), list.end(), *address) != list.end();
    }();
    favourite->setText(isFavourite ? QStringLiteral("Remove from favourites")
                                   : QStringLiteral("Add to favourites"));
    const auto& status = servers_[*address].status;
    if (!status) return;
    auto sorted = status->players;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.frags > b.frags; });
    for (const auto& player : sorted)
        new QTreeWidgetItem(players, {text(player.name), QString::number(player.frags),
                                      QString::number(player.ping)});
    for (const auto& [key, value] : status->rules)
        new QTreeWidgetItem(rules, {text(key), text(value)});
}

std::optional<ServerAddress> ServersWindow::chosen() const {
    const QModelIndex current = filter_->mapToSource(server_list->currentIndex());
    if (!current.isValid()) return std::nullopt;
    const QString address = model_->index(current.row(), Address).data().toString();
    return servers::readAddress(address.toStdString());
}

QStringList ServersWindow::rowText(const ServerAddress& address) const {
    const auto server = servers_.find(address);
    if (server == servers_.end()) return {};
    QStringList cells;
    for (int column = 0; column < ColumnCount; ++column)
        cells << cell(server->second.row, column).data().toString();
    return cells;
}

void ServersWindow::joinClick() {
    const auto address = chosen();
    if (!address) throw core::Error("Choose a server to join");
    const auto& status = servers_[*address].status;
    const auto game = status ? servers::serverGame(*status) : std::optional<std::string>("baseq2");
    if (!game) throw core::Error("This server's game folder has a name no game folder can have");
    QString folder;
    windows_.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, folder);
    if (folder.isEmpty()) throw core::Error("Choose the Quake 2 folder in the main window first");
    std::string password;
    if (status && servers::needsPassword(*status)) {
        const auto typed = ui::Application::instance().askText(
            QStringLiteral("%1 needs a password:").arg(text(address->text())), {}, true);
        if (!typed) return;
        password = ui::fileText(*typed);
    }
    const auto plan = servers::joinPlan(ui::pathText(folder), windows_.engineFor(folder), *game,
                                        *address, password);
    core::run_plan::writeFiles(plan);
    if (ui::Application::instance().launch(plan.start))
        servers::stored::addRecent(windows_.registry(), *address);
}

void ServersWindow::add_serverClick() {
    const auto typed = ui::Application::instance().askText(
        QStringLiteral("The server's address: a host name, an IPv4 address or an IPv6 address in "
                       "brackets, and :port when it is not 27910"),
        {});
    if (!typed || typed->trimmed().isEmpty()) return;
    const auto address = servers::readAddress(typed->trimmed().toStdString());
    if (!address) throw core::Error("\"" + typed->trimmed().toStdString() + "\" is not a server address");
    auto list = servers::stored::favourites(windows_.registry());
    if (std::find(list.begin(), list.end(), *address) == list.end()) {
        list.push_back(*address);
        saveFavourites(list);
    }
    addServer(*address);
}

void ServersWindow::saveFavourites(const std::vector<ServerAddress>& list) {
    if (list.size() > servers::stored::kMostFavourites)
        throw core::Error("Tarnwick keeps at most 200 favourites: remove one first");
    if (!servers::stored::saveFavourites(windows_.registry(), list))
        throw core::Error(core::store::refusalMessage(windows_.registry()));
}

void ServersWindow::favouriteClick() {
    const auto address = chosen();
    if (!address) throw core::Error("Choose a server first");
    auto list = servers::stored::favourites(windows_.registry());
    const auto found = std::find(list.begin(), list.end(), *address);
    if (found != list.end())
        list.erase(found);
    else
        list.push_back(*address);
    saveFavourites(list);
    showDetails();
}

void ServersWindow::mastersClick() {
    QStringList entries;
    for (const std::string& entry : servers::stored::listSources(windows_.registry()))
        entries << QString::fromStdString(entry);
    const auto typed = ui::Application::instance().askText(
        QStringLiteral("Master servers (host:port) and server lists (http://..., +http://... for "
                       "6-byte records), separated by blanks:"),
        entries.join(' '));
    if (!typed) return;
    std::vector<std::string> kept;
    for (const QString& entry : typed->split(' ', Qt::SkipEmptyParts)) {
        if (!servers::readListSource(entry.toStdString()))
            throw core::Error("\"" + entry.toStdString() + "\" is neither a master nor a list");
        kept.push_back(entry.toStdString());
    }
    if (!servers::stored::saveListSources(windows_.registry(), kept))
        throw core::Error(core::store::refusalMessage(windows_.registry()));
}

void ServersWindow::copyAddress(bool asLink) {
    if (const auto address = chosen())
        QApplication::clipboard()->setText(
            text((asLink ? std::string("quake2://") : std::string()) + address->text()));
}

void ServersWindow::note(const QString& line) {
    list_state->setText(line);
}

void ServersWindow::updateState() {
    int answered = 0, silent = 0, asking = 0;
    for (const auto& [shown, server] : servers_) {
        const auto index = server.asked ? plan_.find(*server.asked) : std::nullopt;
        const auto state = index ? plan_.state(*index) : servers::QueryPlan::State::Waiting;
        if (server.status) ++answered;
        else if (state == servers::QueryPlan::State::NoAnswer) ++silent;
        else if (state != servers::QueryPlan::State::Stopped) ++asking;
    }
    QString line;
    if (servers_.empty()) {
        line = pendingSources_ > 0 ? QStringLiteral("Asking for servers...")
               : problems_.isEmpty() ? QStringLiteral("No servers found.")
                                     : QStringLiteral("No server list could be reached: %1.")
                                           .arg(problems_.join(QStringLiteral("; ")));
    } else {
        line = QStringLiteral("%1 servers: %2 answered, %3 no answer")
                   .arg(servers_.size()).arg(answered).arg(silent);
        if (asking > 0) line += QStringLiteral(", %1 being asked").arg(asking);
        if (!problems_.isEmpty()) line += QStringLiteral(" (%1)").arg(problems_.join(QStringLiteral("; ")));
        line += '.';
    }
    note(line);
    stop->setEnabled(asking > 0 || pendingSources_ > 0);
}
