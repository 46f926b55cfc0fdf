// The installation as its engine plays a game: which folders are read, in what order, and
// what they offer, for every reader alike.
#include "core/files/file.h"
#include "core/quake2/installation.h"
#include "support/pack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace core;
using quake2::Installation;
using testing_support::makePack;
using testing_support::TempDir;
using testing_support::writeBytes;
namespace fs = std::filesystem;

namespace {

class Installations : public testing::Test {
  protected:
    Installations() {
        system_.home = dir_ / "home";
        yamagi_.kind = engines::Kind::Yamagi;
        yamagi_.id = yamagi_.program = "/usr/games/yquake2";
        fs::create_directories(q2_ / "BaseQ2" / "maps");
        writeBytes(q2_ / "BaseQ2" / "pak0.pak",
                   makePack({"maps/q2dm1.bsp", "players/male/tris.md2", "players/male/grunt.pcx"}));
        fs::create_directories(q2_ / "Eraser" / "maps");
        writeBytes(q2_ / "Eraser" / "maps" / "eraser1.bsp", "IBSP");
    }
    std::string in(const fs::path& path) const { return pathText(path.lexically_normal()); }
    Installation yamagi(const std::string& game) const { return {q2_.string(), yamagi_, game}; }

    TempDir dir_;
    fs::path q2_ = dir_ / "quake2";
    engines::System system_;
    engines::Engine yamagi_;
};

// The engine's home first, then the folder's own; a modification falls back on baseq2, the
// home's before the folder's. Folders are found in any letter case, named as on disk.
TEST_F(Installations, TheEngineReadsItsHomeThenTheFolderThenBaseq2) {
    const fs::path home = system_.home / ".yq2";
    EXPECT_EQ(quake2::readFolders(yamagi("eraser"), system_),
              (std::vector<std::string>{in(q2_ / "Eraser"), in(q2_ / "BaseQ2")}))
        << "no home folder yet";
    fs::create_directories(home / "eraser");
    fs::create_directories(home / "baseq2");
#ifndef _WIN32
    EXPECT_EQ(quake2::readFolders(yamagi("ERASER"), system_),
              (std::vector<std::string>{in(home / "eraser"), in(q2_ / "Eraser"),
                                        in(home / "baseq2"), in(q2_ / "BaseQ2")}));
    EXPECT_EQ(quake2::readFolders(yamagi("baseq2"), system_),
              (std::vector<std::string>{in(home / "baseq2"), in(q2_ / "BaseQ2")}));
#else // the engines keep no home there: they are started as the folder's own program
    EXPECT_EQ(quake2::readFolders(yamagi("ERASER"), system_),
              (std::vector<std::string>{in(q2_ / "Eraser"), in(q2_ / "BaseQ2")}));
    EXPECT_EQ(quake2::readFolders(yamagi("baseq2"), system_),
              (std::vector<std::string>{in(q2_ / "BaseQ2")}));
#endif
    const Installation own{q2_.string(), engines::Engine{}, "eraser"};
    EXPECT_EQ(quake2::readFolders(own, system_),
              (std::vector<std::string>{in(q2_ / "Eraser"), in(q2_ / "BaseQ2")}))
        << "the folder's own program has no home";
}

// baseq2 is always there; a modification when its folder is, in the Quake 2 folder or the
// engine's home, in any letter case; a home's baseq2 installs no other game.
TEST_F(Installations, AGameIsInstalledWhereItsFolderIs) {
    fs::create_directories(system_.home / ".yq2" / "baseq2");
    const struct {
        const char* game;
        bool installed;
    } cases[] = {
        {"baseq2", true}, {"", true}, {"eraser", true}, {"ERASER", true}, {"arena", false}};
    for (const auto& c : cases)
        EXPECT_EQ(quake2::hasGame(yamagi(c.game), system_), c.installed) << c.game;
#ifndef _WIN32
    fs::create_directories(system_.home / ".yq2" / "Arena");
    EXPECT_TRUE(quake2::hasGame(yamagi("arena"), system_)) << "in the engine's home";
#endif
}

#ifndef _WIN32 // the engines keep no home on Windows
// A map or skin the engine downloaded into its home counts as the installation's, for the
// setups' lists, the Servers window's marks and the Player dialog alike.
TEST_F(Installations, WhatTheHomeHoldsIsOffered) {
    const fs::path home = system_.home / ".yq2";
    fs::create_directories(home / "baseq2" / "maps");
    writeBytes(home / "baseq2" / "maps" / "downloaded.bsp", "IBSP");
    fs::create_directories(home / "baseq2" / "players" / "female");
    writeBytes(home / "baseq2" / "players" / "female" / "tris.md2", "IDP2");
    writeBytes(home / "baseq2" / "players" / "female" / "athena.pcx", "");
    fs::create_directories(home / "eraser" / "maps");
    writeBytes(home / "eraser" / "maps" / "homemade.bsp", "IBSP");
    fs::create_directories(home / "ctf");

    const auto maps = quake2::maps(yamagi("eraser"), system_);
    EXPECT_TRUE(maps.readable);
    EXPECT_EQ(maps.names, (std::set<std::string>{"downloaded", "eraser1", "homemade", "q2dm1"}));
    const auto base = quake2::baseMaps(yamagi("baseq2"), system_);
    EXPECT_EQ(base.names, (std::set<std::string>{"downloaded", "q2dm1"}));
    EXPECT_EQ(base.games, (std::set<std::string>{"ctf", "eraser"}));
    EXPECT_EQ(quake2::gameOwnMaps(yamagi("eraser"), system_),
              (std::set<std::string>{"eraser1", "homemade"}));
    std::vector<std::string> skins;
    for (const auto& skin : quake2::skins(yamagi("baseq2"), system_))
        skins.push_back(skin.name());
    EXPECT_EQ(skins, (std::vector<std::string>{"female/athena", "male/grunt"}));
}
#endif

TEST_F(Installations, WithoutBaseq2NothingCanBeRead) {
    const Installation none{(dir_ / "empty").string(), yamagi_, "eraser"};
    EXPECT_FALSE(quake2::maps(none, system_).readable);
    EXPECT_FALSE(quake2::baseMaps(none, system_).readable);
    EXPECT_TRUE(quake2::readFolders(none, system_).empty());
}

} // namespace
