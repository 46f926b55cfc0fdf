// Listing the maps of a 600 MB pack of 20,000 entries, against reading its directory's bytes
// alone: the reader should cost little more than the read it cannot avoid.
#include "core/quake2/maps.h"
#include "support/pack.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using testing_support::le32;

constexpr std::uint32_t kEntries = 20000;
constexpr std::uint32_t kDataBytes = 600u * 1000 * 1000;

/** A pack whose 600 MB of file data (sparse) come before a directory of 20,000 entries. */
class BigPack {
  public:
    BigPack() {
        std::ofstream out(file(), std::ios::binary);
        out << "PACK" << le32(12 + kDataBytes) << le32(kEntries * 64);
        out.seekp(12 + kDataBytes);
        for (std::uint32_t i = 0; i < kEntries; ++i) {
            std::string name = (i % 4 == 0 ? "maps/map" : "textures/e1u1/wall") +
                               std::to_string(i) + (i % 4 == 0 ? ".bsp" : ".wal");
            name.resize(56, '\0');
            out << name << le32(12 + i) << le32(1);
        }
    }
    std::string file() const { return (dir_ / "pak0.pak").string(); }

  private:
    testing_support::TempDir dir_;
};

const BigPack& bigPack() {
    static const BigPack pack;
    return pack;
}

void ListMapsOfPack(benchmark::State& state) {
    const std::string file = bigPack().file();
    for (auto _ : state) {
        const auto maps = core::maps::readPackMaps(file);
        if (maps.names.size() != kEntries / 4) state.SkipWithError("wrong number of maps");
    }
}
BENCHMARK(ListMapsOfPack)->Unit(benchmark::kMillisecond);

void ReadDirectoryBytesOnly(benchmark::State& state) {
    const std::string file = bigPack().file();
    std::string directory(kEntries * 64, '\0');
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(12 + kDataBytes);
        in.read(directory.data(), static_cast<std::streamsize>(directory.size()));
        benchmark::DoNotOptimize(directory.data());
    }
}
BENCHMARK(ReadDirectoryBytesOnly)->Unit(benchmark::kMillisecond);

} // namespace
