#pragma once

#include "core/servers/hosting.h"
#include "core/setups/deathmatch.h"

#include <QGroupBox>

#include <array>

class QLineEdit;
namespace ui {
class CheckBox;
class DropDown;
class NumberBox;
} // namespace ui

/** The sixteen rule boxes in two columns and the three number boxes at their right. */
class DeathmatchOptionsFrame final : public QGroupBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeathmatchOptionsFrame)
  public:
    DeathmatchOptionsFrame(const QString& caption, int maxClients, QWidget* parent);
    core::DeathmatchOptions options() const;

  private:
    std::array<ui::CheckBox*, 16> flags_{};
    ui::NumberBox* MAX_CLIENTS;
    ui::NumberBox* TIME_LIMIT;
    ui::NumberBox* FRAG_LIMIT;
};

/** The player's name, handedness and crosshair. */
class PlayerSetupFrame final : public QGroupBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerSetupFrame)
  public:
    explicit PlayerSetupFrame(QWidget* parent);
    /** The name as bytes of the file it goes into, with the picked positions. */
    core::PlayerSetup player() const;

  private:
    QLineEdit* Name;
    ui::DropDown* Hand;
    ui::DropDown* crosshair;
};

/**
 * The server the player hosts: its port, its name, the password players need and whether it
 * announces itself to the master servers. At its initial values a Run is as it always was.
 */
class ServerFrame final : public QGroupBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerFrame)
  public:
    explicit ServerFrame(QWidget* parent);
    /** The options as set; a port that is no port throws. */
    core::servers::Hosting hosting() const;
    /** Controls that presets do not keep: the password, which is kept nowhere but its file. */
    static QStringList secretControls() { return {QStringLiteral("server_password")}; }

  signals:
    /** The password box went from empty to set or back. */
    void passwordSet(bool set);

  private:
    ui::NumberBox* port;
    QLineEdit* hostname;
    QLineEdit* server_password;
    ui::CheckBox* announce;
};
