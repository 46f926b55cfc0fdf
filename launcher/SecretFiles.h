#pragma once

#include "core/launch/run_plan.h"
#include "core/settings/registry.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

/**
 * Removes the files that hold a password (a join's, a hosted server's) once the game that
 * read them has ended; those of a game whose end cannot be watched, or that outlives
 * Tarnwick, at Tarnwick's next start.
 */
class SecretFiles final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretFiles)
  public:
    explicit SecretFiles(core::Registry& registry);

    /** The plan's files that hold a password were written for the game now in `processId`. */
    void started(const core::run_plan::RunPlan& plan, std::int64_t processId);
    /**
     * Writes the plan's files and starts its game, its secret files then watched: the one way
     * a game is launched. Whether it started (a failure is shown to the player).
     */
    bool launch(const core::run_plan::RunPlan& plan);
    /** Removes what an earlier Tarnwick left, never a file this one wrote. */
    void removeLeftovers();

    static constexpr int kPollMs = 2000;
    /** How long after Tarnwick's start what an earlier one left is removed. */
    static constexpr int kLeftoversAfterMs = 5000;

  private:
    struct Watched {
        std::vector<std::string> paths;
        std::int64_t processId;
    };
    void poll();

    core::Registry& registry_;
    std::vector<Watched> watched_;
    std::vector<std::string> ours_; ///< written by this Tarnwick (a few names, each once)
    QTimer poll_;
};
