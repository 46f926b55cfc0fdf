/*
 * Builds the plain deathmatch form and starts a game from it. The constructor arranges the option
 * frames, the preset row and the buttons; FormShow then fits the form to the installation, hiding
 * the player frame for a dedicated engine and warning when the map is absent. On Run, both frames
 * are written into a single config file of a plan, which passes through host() before run()
 * receives it.
 */
#include "DM.h"

#include "DeathmatchFrames.h"
#include "game_types.h"

#include "core/files/game_files.h"
#include "core/files/text_files.h"
#include "core/launch/launch.h"
#include "core/settings/settings_store.h"
#include "core/setups/game_configs.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

using ui::named;

Tdm_form::Tdm_form(LauncherSettings& settings, HostedServers& hostedServers)
    : SetupForm(settings, hostedServers, "DM"),
      GroupBox1(new DeathmatchOptionsFrame(QStringLiteral("Multiplayer Options"), 8, this)),
      Image1(named(new QLabel(this), "Image1")), GroupBox3(new PlayerSetupFrame(this)),
      map_warning(named(new QLabel(QStringLiteral("No map q2dm1 in this installation: the game "
                                                  "will not start on it."),
                                   this),
                        "map_warning")),
      Runn_but(named(new QPushButton(ui::artwork::runGlyph(), QStringLiteral("Run DM Game"), this),
                     "Runn_but")),
      server_group(new ServerFrame(this)) {
    ui::artwork::showPicture(Image1,
                             [](qreal ratio) { return ui::artwork::titleBanner(280, 80, ratio); });
    Image1->setFixedSize(280, 80);
    Runn_but->setIconSize(QSize(24, 24));
    Runn_but->setMinimumHeight(36);
    GroupBox3->setFixedWidth(230);
    map_warning->setWordWrap(true);
    map_warning->setFixedWidth(280);
    map_warning->hide();

    auto* left = new QVBoxLayout;
    left->addWidget(Image1);
    left->addWidget(map_warning);
    auto* run = new QHBoxLayout;
    run->addWidget(Runn_but, 1);
    run->addWidget(previewButton());
    // Copies the minimum height set on Runn_but above, so the two buttons match; it has to stay
    // after that call.
    previewButton()->setMinimumHeight(Runn_but->minimumHeight());
    left->addLayout(run);
    left->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(left);
    bottom->addStretch();
    bottom->addWidget(GroupBox3);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 8);
    column->addWidget(presetRow());
    column->addWidget(GroupBox1);
    column->addWidget(server_group);
    column->addLayout(bottom);
    // The preset row and the server frame each add their own height and one gap between rows. With
    // hints of 30 and 60 and a spacing of 6, the height is 359 + 30 + 60 + 12 = 461.
    setClientSize(547, 359 + presetRow()->sizeHint().height() + server_group->sizeHint().height() +
                           2 * column->spacing());
    hostsServer(server_group, game_types::kDeathmatch, "baseq2");

    ui::connectHandler(Runn_but, &QPushButton::clicked, this, &Tdm_form::Runn_butClick);
    rememberDefaults({});
}

void Tdm_form::FormShow() {
    readQuake2Directory();
    // Hiding the frame does not clear it: runPlan still passes its values to the config.
    GroupBox3->setVisible(!dedicatedEngine()); // a dedicated server has no player
    // The deathmatch always starts on q2dm1: say so when this installation lacks it.
    map_warning->setVisible(false);
    // The warning stays hidden until the maps are known. If the list has q2dm1, missingMaps
    // returns nothing and it remains hidden.
    readInstallationMaps({}, [this](const core::maps::InstallationMaps& maps) {
        map_warning->setVisible(!core::maps::missingMaps(maps, {"q2dm1"}).empty());
    });
}

core::run_plan::RunPlan Tdm_form::runPlan() const {
    const std::string quake2 = ui::pathText(quake2Directory_);
    // The config path lies directly in the Quake 2 directory, with no modification folder as in
    // the other setups.
    const PlannedStart start =
        plannedStart(core::launches::deathmatch(quake2),
                     core::files::inDirectory(quake2, core::files::kDeathmatchConfig), "baseq2");
    core::run_plan::RunPlan plan;
    core::run_plan::makeFolder(plan, start.configFolder);
    plan.files.push_back({start.configFile, core::run_plan::configBytes(core::deathmatchConfigLines(
                                                GroupBox1->options(), GroupBox3->player()))});
    plan.start = start.request;
    host(plan);
    return plan;
}

void Tdm_form::Runn_butClick() {
    run(runPlan());
}
