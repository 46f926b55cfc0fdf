// The search for installations over a home of 100,000 folders: as bounded by default, and
// unbounded, to show what the bound saves. Then the same search over a hostile home (Steam
// lists of a megabyte each, linked from the four native Steam places and sixteen Wine prefixes,
// and one Games folder of a million entries): its time, and the process's peak memory.
#include "core/quake2/found_installations.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

/** Steam lists of a megabyte of "1 /a" pairs in 20 places, and a folder of a million files. */
class HostileHome {
  public:
    HostileHome() {
        const fs::path home = dir_ / "home";
        const fs::path list = dir_ / "libraryfolders.vdf";
        std::string text = "\"libraryfolders\" {";
        while (text.size() < (1 << 20))
            text += " 1 /a";
        testing_support::writeBytes(list, text + " }");
        std::vector<fs::path> steams{home / ".steam/steam", home / ".steam/root",
                                     home / ".local/share/Steam",
                                     home / ".var/app/com.valvesoftware.Steam/data/Steam"};
        for (int i = 0; i < 16; ++i)
            steams.push_back(home / ".local/share/wineprefixes" / ("p" + std::to_string(i)) /
                             "drive_c/Program Files (x86)/Steam");
        for (const auto& steam : steams) {
            fs::create_directories(steam / "steamapps");
            fs::create_symlink(list, steam / "steamapps/libraryfolders.vdf");
        }
        const fs::path crowded = home / "Games" / "crowded";
        fs::create_directories(crowded);
        for (int i = 0; i < 1000000; ++i) {
            const int fd = ::open((crowded / std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) ::close(fd);
        }
        environment_.home = home;
        environment_.dataHome = home / ".local" / "share";
    }
    const Environment& environment() const { return environment_; }

  private:
    testing_support::TempDir dir_;
    Environment environment_;
};

void SearchHostileHome(benchmark::State& state) {
    static const HostileHome home;
    for (auto _ : state)
        benchmark::DoNotOptimize(core::installations::findQuake2(home.environment()));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(SearchHostileHome)->Unit(benchmark::kMillisecond);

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
