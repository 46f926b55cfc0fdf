#pragma once

#include "core/launch/launch.h"
#include "core/launch/run_plan.h"

#include <QString>

#include <optional>

/** What a setup window's Run would do, read without doing it: what the Preview shows. */
class PlannedRun {
  public:
    /**
     * What Run does with the controls as they stand: computed without doing any of it, and
     * carried out by Run as it stands. Throws where Run would (a client that cannot join).
     */
    virtual core::run_plan::RunPlan runPlan() const = 0;
    /** A further start the window offers beside Run (the CTC client), shown in the preview. */
    struct OtherStart {
        QString caption;
        core::LaunchRequest start;
        QString joins;
    };
    virtual std::optional<OtherStart> otherStart() const { return std::nullopt; }

  protected:
    PlannedRun() = default;
    ~PlannedRun() = default;
    PlannedRun(const PlannedRun&) = default;
    PlannedRun& operator=(const PlannedRun&) = default;
};
