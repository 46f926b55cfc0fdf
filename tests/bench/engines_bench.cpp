// The engine search over a long PATH: 1,000 and 3,000 folders, each holding a `quake2`, as the
// Quake 2 picker, the main window, a setup and Run all look for engines on the window thread.
#include "core/quake2/engines.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

void EngineSearchOverALongPath(benchmark::State& state) {
    testing_support::TempDir dir;
    fs::create_directories(dir / "data" / "baseq2");
    testing_support::writeBytes(dir / "data" / "baseq2" / "pak0.pak", "PACK");
    core::engines::System system;
    system.home = dir / "home";
    for (int i = 0; i < state.range(0); ++i) {
        const fs::path folder = dir / ("bin" + std::to_string(i));
        fs::create_directories(folder);
        testing_support::writeBytes(folder / "quake2", "#!/bin/sh\n");
        fs::permissions(folder / "quake2", fs::perms(0755));
        system.path.push_back(folder);
    }
    const std::string data = (dir / "data").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::engines::enginesFor(data, system));
}
BENCHMARK(EngineSearchOverALongPath)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace
