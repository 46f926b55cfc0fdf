// How the settings file's cost grows with its number of keys: parsing alone, and one whole
// read of a stored folder (lock, read, parse, look-up) as each show step makes it.
#include "core/settings/registry_file.h"
#include "core/settings/settings_store.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

namespace {

std::string settingsText(int keys) {
    std::string text = "REGEDIT4\r\n";
    for (int i = 0; i < keys; ++i)
        text += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor" + std::to_string(i % 97) + "\\Key" +
                std::to_string(i) + "]\r\n\"Directory\"=\"/games/" + std::to_string(i) + "\"\r\n";
    return text +
           "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n\"Directory\"=\"/q2\"\r\n";
}

void ParseSettingsFile(benchmark::State& state) {
    const std::string text = settingsText(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(core::parseRegFile(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseSettingsFile)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void ReadStoredFolder(benchmark::State& state) {
    testing_support::TempDir dir;
    const auto file = dir / "registry.reg";
    testing_support::writeBytes(file, settingsText(static_cast<int>(state.range(0))));
    core::FileRegistry registry(file.string());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            core::store::readDirectory(registry, core::store::kQuake2Key, "Directory"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ReadStoredFolder)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
