/*
 * Follows password files from the moment they are written until the game that reads them has
 * ended. launch passes each plan to started, which records the paths in the registry and watches
 * the process; poll removes them afterwards, and removeLeftovers handles those no watch covered.
 */
#include "SecretFiles.h"

#include "ui/application.h"

#include "core/launch/launch.h"
#include "core/settings/secret_files.h"

#include <algorithm>

SecretFiles::SecretFiles(core::Registry& registry) : registry_(registry) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &SecretFiles::poll);
}

void SecretFiles::started(const core::run_plan::RunPlan& plan, std::int64_t processId) {
    std::vector<std::string> paths;
    for (const auto& file : plan.files)
        if (file.secret) paths.push_back(file.path);
    if (paths.empty()) return;
    core::secret_files::remember(registry_, paths);
    for (const std::string& path : paths)
        if (std::find(ours_.begin(), ours_.end(), path) == ours_.end()) ours_.push_back(path);
    // A process id of 0, as after a failed start, ends here with the paths already remembered.
    if (processId <= 0) return; // its end cannot be watched: removed at the next start
    watched_.push_back({std::move(paths), processId});
    if (!poll_.isActive()) poll_.start();
}

bool SecretFiles::launch(const core::run_plan::RunPlan& plan) {
    // Written first, since the game reads them. started runs even if the launch fails, because the
    // files exist by then.
    core::run_plan::writeFiles(plan);
    std::int64_t game = 0;
    const bool launched = ui::Application::instance().launch(plan.start, &game);
    started(plan, game);
    return launched;
}

void SecretFiles::removeLeftovers() {
    core::secret_files::removeLeftovers(registry_, ours_); // never this run's own
}

void SecretFiles::poll() {
    std::erase_if(watched_, [this](const Watched& game) {
        if (core::stillRunning(game.processId)) return false;
        core::secret_files::remove(registry_, game.paths);
        return true;
    });
    // started sets the timer going again with the next watched game.
    if (watched_.empty()) poll_.stop();
}
