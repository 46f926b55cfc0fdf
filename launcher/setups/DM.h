/*
 * Declares the deathmatch form, whose controls are children of the form and deleted with it by Qt,
 * and whose const runPlan supplies what Runn_butClick runs.
 */
#pragma once

#include "SetupForm.h"

class DeathmatchOptionsFrame;
class PlayerSetupFrame;
class ServerFrame;
class QLabel;
class QPushButton;

/** The Deathmatch setup: writes baseq2's configuration file and starts a deathmatch. */
class Tdm_form final : public SetupForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tdm_form)
  public:
    Tdm_form(LauncherSettings& settings, HostedServers& hostedServers);

    void FormShow() override;
    void Runn_butClick();
    core::run_plan::RunPlan runPlan() const override;

  private:
    DeathmatchOptionsFrame* GroupBox1;
    QLabel* Image1;
    PlayerSetupFrame* GroupBox3;
    QLabel* map_warning;
    QPushButton* Runn_but;
    ServerFrame* server_group;
};
