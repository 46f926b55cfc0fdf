#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/remote_console.h"
#include "core/servers/status.h"
#endif

#include <QStringList>
#include <QWidget>

#include <map>
#include <string>

class ConsoleStatusAsk;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/**
 * Who plays on a hosted server, as its public status says every two seconds, with each
 * player's slot from the console's `status` (asked by remote console when somebody comes or
 * goes, since the engine prints such a command in its console). Its menu kicks a player or
 * bans their address; a Say line and a map to change to. Each asks its window for a command.
 */
class HostedPlayers final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostedPlayers)
  public:
    HostedPlayers(int port, QWidget* parent);

    /** The server's remote console password, for the slots; none leaves them unknown. */
    void setPassword(std::string password) { password_ = std::move(password); }
    /** The maps the map list offers: the installation's. */
    void setMaps(const QStringList& maps);
    /** Shows the players of a public status. */
    void show(const core::servers::Status& status);
    /** The server ended: nobody plays, nothing can be sent. */
    void ended();

    void sayReturn();
    void change_mapClick();
    void kick();
    void ban();

  signals:
    /** A console command for the server. */
    void command(const QString& line);

  private:
    /** The slots and addresses of the console's `status`, by player name. */
    void readSlots(const core::servers::ConsoleStatus& status);
    /** The chosen player as the console's `status` last listed them; throws when not known. */
    core::servers::ConsolePlayer chosenPlayer() const;

    std::string password_;
    QStringList playing_; ///< the names in the last status, to see who came and went
    std::map<std::string, core::servers::ConsolePlayer> slots_; ///< by plain name
    ConsoleStatusAsk* slotAsk_;
    QTreeWidget* players;
    QLineEdit* say;
    QComboBox* map;
    QPushButton* change_map;
};
