#pragma once

#ifndef Q_MOC_RUN // moc does not read the C++20 library headers these take in
#include "core/quake2/installation.h"
#include "core/servers/player_profile.h"
#endif

#include <QDialog>
#include <QImage>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class LauncherSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

/**
 * The player's profile: name, model and skin, hand and rate, which every join from the Servers
 * window's side sets. The skins are the installation's, each with its icon where it has one,
 * read off the window thread. OK keeps the profile; a name the game cannot take is refused in
 * the box and nothing is kept.
 */
class PlayerProfileDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerProfileDialog)
  public:
    /** Shows the dialog over `settings`' profile and keeps what OK gives. */
    static void edit(LauncherSettings& settings);

    /** The skins offered are the installation's; none without one. */
    PlayerProfileDialog(const core::servers::PlayerProfile& profile,
                        std::optional<core::quake2::Installation> installation, QWidget* owner);

    /** The profile as the controls give it. */
    core::servers::PlayerProfile profile() const;
    /** Whether the installation's skins are listed yet. */
    bool skinsListed() const { return skinsListed_; }

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* note_ = nullptr;
    void holdWrappedHeight(QLabel& label) const;
    /** Each skin's name ("male/grunt") and icon (null when it has none). */
    using Skins = std::vector<std::pair<std::string, QImage>>;
    /** Lists the skins read, keeping the one chosen. */
    void listSkins(const Skins& skins);
    /** Says what is wrong with the profile as typed; empty when nothing is. */
    QString problem() const;
    void showProblem();

    std::string keptSkin_;
    bool skinsListed_ = false;
    QLineEdit* player_name;
    QComboBox* player_skin;
    QComboBox* player_hand;
    QSpinBox* player_rate;
    QLabel* profile_problem;
};
