#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/servers/remote_console.h"
#endif

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/**
 * A remote console's players and map: who plays in which slot (as the console's `status`
 * says), a menu that kicks a player or bans their address, a line that says something to
 * everyone, and the map to change to. Each asks its console for a command.
 */
class ConsolePlayers final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsolePlayers)
  public:
    explicit ConsolePlayers(QWidget* parent);

    /** Shows the players of a `status` the server printed. */
    void show(const core::servers::ConsoleStatus& status);

    void rcon_sayReturn();
    void rcon_change_mapClick();
    void kick();
    void ban();

  signals:
    /** A command for the server; `status` when the players are to be asked again. */
    void command(const QString& text);

  private:
    /** The chosen player's slot and address; nullopt when none is chosen. */
    std::optional<std::pair<int, QString>> chosen() const;

    QTreeWidget* rcon_players;
    QPushButton* rcon_refresh;
    QLineEdit* rcon_say;
    QComboBox* rcon_map;
    QPushButton* rcon_change_map;
};
