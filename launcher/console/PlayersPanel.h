#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/remote_console.h"
#endif

#include <QStringList>
#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/**
 * Who plays on a server and its map, with what can be done to them: a menu that kicks a
 * player or bans their address, a line that says something to everyone, and the map to change
 * to. Each asks for a console command by `command`; the panel sends nothing itself. The
 * Server window's panel lists the players of the public status (the best first) with the slot
 * the console last gave; the remote console's lists them by slot with their addresses.
 */
class PlayersPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayersPanel)
  public:
    enum class Kind { ServerWindow, RemoteConsole };
    PlayersPanel(Kind kind, QWidget* parent);

    /**
     * Shows the players; a slot below 0 is one the console has not given yet. The chosen
     * player stays chosen.
     */
    void showPlayers(const std::vector<core::servers::ConsolePlayer>& players);
    /** The maps the map list offers, what was typed kept. */
    void setMaps(const QStringList& maps);
    /** The map the server plays, shown where no map was typed yet. */
    void showMap(const QString& map);
    /** The server ended: nobody plays, nothing can be sent. */
    void ended();

    void kick();
    void ban();
    void sayReturn();
    void change_mapClick();

  signals:
    /** A console command for the server. */
    void command(const QString& line);
    /** The player's address was banned (and he was kicked) by the commands sent before. */
    void banned(const QString& ip);

  private:
    enum Column { Slot, Name, Score, Ping, Address };
    /** Where a column of `Column` is shown; -1 when this panel has none. */
    int at(Column column) const;
    /** The chosen player; throws when none is chosen, or the slot is not known yet. */
    core::servers::ConsolePlayer chosen() const;

    Kind kind_;
    std::vector<Column> columns_;
    QTreeWidget* players;
    QPushButton* refresh = nullptr; ///< the remote console's "Players"
    QLineEdit* say;
    QComboBox* map;
    QPushButton* change_map;
};
