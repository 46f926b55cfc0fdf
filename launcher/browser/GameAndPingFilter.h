#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

/**
 * Two of the Servers window's filters: the game (mod) the servers play, from the games the
 * list holds, and the highest ping; an empty ping means no limit.
 */
class GameAndPingFilter final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GameAndPingFilter)
  public:
    explicit GameAndPingFilter(QWidget* parent);

    /** The game chosen; empty for every game. */
    QString game() const;
    /** Chooses a game, offered from now on; empty for every game. */
    void setGame(const QString& game);
    /** Offers a game the list holds, once, in order. */
    void offerGame(const QString& game);
    /** The highest ping shown; 0 for no limit. */
    int maxPing() const;
    void setMaxPing(int ms);

  signals:
    void changed();

  private:
    QComboBox* game_filter;
    QLineEdit* max_ping;
};
