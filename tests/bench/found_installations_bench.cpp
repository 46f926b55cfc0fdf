// The search for installations over a home of 100,000 folders: as bounded by default, and
// unbounded, to show what the bound saves.
#include "core/found_installations.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;
using core::installations::Environment;
using core::installations::Limits;

/** A home whose Games folder holds 100 folders of 999 folders each, and Quake 2 in a prefix. */
class BigHome {
  public:
    BigHome() {
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 999; ++j)
                fs::create_directories(dir_ / "home" / "Games" / ("set" + std::to_string(i)) /
                                       ("game" + std::to_string(j)));
        const fs::path q2 = dir_ / "home" / ".wine" / "drive_c" / "Program Files (x86)" / "Quake2";
        fs::create_directories(q2);
        testing_support::writeBytes(q2 / "quake2.exe", "MZ");
        environment_.home = dir_ / "home";
        environment_.dataHome = dir_ / "home" / ".local" / "share";
    }
    const Environment& environment() const { return environment_; }

  private:
    testing_support::TempDir dir_;
    Environment environment_;
};

const BigHome& bigHome() {
    static const BigHome home;
    return home;
}

void SearchBounded(benchmark::State& state) {
    const Environment& environment = bigHome().environment();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::installations::findQuake2(environment));
}
BENCHMARK(SearchBounded)->Unit(benchmark::kMillisecond);

void SearchUnbounded(benchmark::State& state) {
    const Environment& environment = bigHome().environment();
    const Limits none{1000000000, std::chrono::hours(1)};
    for (auto _ : state)
        benchmark::DoNotOptimize(core::installations::findQuake2(environment, none));
}
BENCHMARK(SearchUnbounded)->Unit(benchmark::kMillisecond);

} // namespace
