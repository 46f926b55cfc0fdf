// The game's pictures and the player models and skins an installation offers.
#include "core/quake2/pcx.h"
#include "core/quake2/player_skins.h"
#include "support/pack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace core;
using testing_support::makePackOf;
using testing_support::makePcx;
using testing_support::TempDir;
using testing_support::writeBytes;
namespace fs = std::filesystem;

namespace {

// Builds small pictures, packs and folders, then checks what the picture decoder and the skin
// listing make of them. The decoder's result is compared with a palette worked out here, which has
// to stay in step with the one makePcx writes: colour 7 is 0xFF07F803 (opaque, red 7, green 248,
// blue 3) and colour 255 is 0x00FF007F, with no opacity. The listing tests write their files
// first, list the skins of the folders, and then follow a listed icon's place back to its bytes.
std::uint32_t colour(unsigned index) {
    return (index == 255 ? 0u : 0xFF000000u) | (index << 16) | ((255 - index) << 8) | (index / 2);
}

// Runs, a byte of 0xC0 and more (written as a run of one), padding to an even line, and the
// palette's last colour (transparent).
TEST(Pcx, DecodesRunsPaddingAndThePalette) {
    // Two lines of five pixels. 0xC5 standing alone would be read as a run of five, because two
    // set top bits mark a count. The odd width makes a stored line six bytes long, so a decoder
    // that kept the padding would shift the second line by one pixel.
    const std::vector<unsigned char> pixels{7, 7, 7, 0xC5, 255, 1, 1, 0, 0, 0};
    const auto picture = pcx::decode(makePcx(5, 2, pixels));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 5);
    EXPECT_EQ(picture->height, 2);
    std::vector<std::uint32_t> expected;
    for (const unsigned char index : pixels)
        expected.push_back(colour(index));
    EXPECT_EQ(picture->pixels, expected);
}

TEST(Pcx, RefusesWhatIsNotAWholeEightBitPicture) {
    const std::string good = makePcx(4, 4, std::vector<unsigned char>(16, 3));
    // Changes one byte in a copy, so that such a case differs from a picture that decodes in that
    // byte alone.
    const auto with = [&good](std::size_t at, char byte) {
        std::string changed = good;
        changed[at] = byte;
        return changed;
    };
    // The palette block is the last 769 bytes: one mark byte, then 256 colours of three bytes. The
    // two cases with shortened data put it back, so that a missing palette is not what gets them
    // refused.
    const std::size_t palette = good.size() - 769;
    // The header takes 128 bytes, so substr(0, 130) leaves two bytes of image data. In the last
    // case 0xC4 announces four pixels and the next byte is already the palette's mark, which must
    // not be taken as their value.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"only a header", good.substr(0, 128)},
        {"another maker", with(0, 0x0B)},
        {"not run-length encoded", with(2, 0)},
        {"four bits a pixel", with(3, 4)},
        {"three planes", with(65, 3)},
        {"no palette mark", with(palette, 0)},
        {"lines shorter than the width", with(66, 2)},
        {"its right before its left", with(4, 9)},
        {"data cut short", good.substr(0, 130) + good.substr(palette)},
        {"a run's value cut off", good.substr(0, 128) + "\xC4" + good.substr(palette)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(pcx::decode(c.bytes)) << c.what;
    // The unchanged bytes decode, which shows that the refusals above come from the changes. The
    // next call lowers the largest side to 3, one less than this picture's 4.
    EXPECT_TRUE(pcx::decode(good));
    EXPECT_FALSE(pcx::decode(good, 3)) << "a side above the largest";
}

class Skins : public testing::Test {
  protected:
    // A real picture, because a test decodes what it reads back. The skins hold plain text
    // instead: they are listed whatever their contents.
    std::string icon_ = makePcx(2, 2, {1, 2, 3, 4});
    TempDir dir_;
};

// A pack's skins: players/<model>/<skin>.pcx with its _i icon; not the weapon's skin, models,
// nested folders or names the game's setting could not hold.
TEST_F(Skins, APackGivesItsSkinsWithTheirIcons) {
    const std::string pack = makePackOf({{"players/male/tris.md2", "md2"},
                                         {"players/male/grunt.pcx", "skin"},
                                         {"players/male/grunt_i.pcx", icon_},
                                         {"players/male/weapon.pcx", "w"},
                                         {"players/female/athena.pcx", "skin"},
                                         {"players/bad name/x.pcx", "skin"},
                                         {"players/male/sub/x.pcx", "skin"},
                                         {"players/male/a\"b.pcx", "skin"},
                                         {"players/loose.pcx", "skin"},
                                         {"maps/q2dm1.bsp", "map"}});
    writeBytes(dir_.path() / "pak0.pak", pack);
    const auto skins = skins::installedSkins({dir_.path().string()});
    // Stops the test when the count is off, since the lines below index into the list.
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].name(), "female/athena");
    EXPECT_FALSE(skins[0].icon) << "a skin without its icon is listed without a picture";
    EXPECT_EQ(skins[1].name(), "male/grunt");
    ASSERT_TRUE(skins[1].icon);
    EXPECT_TRUE(skins[1].icon->inPack);
    EXPECT_EQ(skins::readIcon(*skins[1].icon), icon_);
    EXPECT_TRUE(pcx::decode(*skins::readIcon(*skins[1].icon)));

    // Overwrites the pack without its last ten bytes. The pack is then given up as a whole, and no
    // skin is listed from what is left of it.
    writeBytes(dir_.path() / "pak0.pak", pack.substr(0, pack.size() - 10));
    EXPECT_TRUE(skins::installedSkins({dir_.path().string()}).empty()) << "a damaged pack";
}

// Folders' files and packs together: baseq2's first, a skin found twice listed once (its icon
// taken from wherever there is one), sorted without regard to case.
TEST_F(Skins, FoldersAndPacksAreListedOnceEach) {
    const fs::path base = dir_.path() / "baseq2", home = dir_.path() / "home";
    fs::create_directories(base / "players" / "Cyborg");
    fs::create_directories(home / "players" / "male");
    writeBytes(base / "players" / "Cyborg" / "oni911.pcx", "skin");
    writeBytes(base / "players" / "Cyborg" / "oni911_i.pcx", icon_);
    writeBytes(base / "players" / "Cyborg" / "notes.txt", "");
    // The upper-case file name checks that packs are found in any letter case. This male/grunt
    // comes without an icon, so the one written under home has to be joined to it.
    writeBytes(base / "PAK1.PAK", makePackOf({{"players/male/grunt.pcx", "skin"},
                                              {"players/cyborg/ps9000.pcx", "skin"}}));
    writeBytes(home / "players" / "male" / "grunt.pcx", "skin");
    writeBytes(home / "players" / "male" / "grunt_i.pcx", icon_);

    const auto skins = skins::installedSkins({base.string(), home.string()});
    std::vector<std::string> names;
    for (const auto& skin : skins)
        names.push_back(skin.name());
    // Four skin files give three names, as male/grunt stands in both places; the _i icons and
    // notes.txt are no skins. Cyborg and cyborg keep their own spelling and still sort together.
    EXPECT_EQ(names, (std::vector<std::string>{"Cyborg/oni911", "cyborg/ps9000", "male/grunt"}));
    ASSERT_TRUE(skins[0].icon);
    EXPECT_EQ(skins[0].icon->file, (base / "players" / "Cyborg" / "oni911_i.pcx").string());
    EXPECT_FALSE(skins[0].icon->inPack);
    EXPECT_EQ(skins::readIcon(*skins[0].icon), icon_);
    ASSERT_TRUE(skins[2].icon) << "the home's icon for the pack's skin";
    EXPECT_EQ(skins[2].icon->file, (home / "players" / "male" / "grunt_i.pcx").string());
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(skins::installedSkins({(dir_.path() / "none").string()}).empty());
}

TEST_F(Skins, AnIconPastItsPackOrTooLargeIsNotRead) {
    writeBytes(dir_.path() / "pak0.pak", makePackOf({{"players/male/grunt_i.pcx", icon_}}));
    const std::string pack = (dir_.path() / "pak0.pak").string();
    // The fields are the file, whether it is a pack, and the icon's offset and length there. A
    // pack's header is 12 bytes long, so its first file starts at 12.
    EXPECT_EQ(skins::readIcon({pack, true, 12, static_cast<std::uint32_t>(icon_.size())}), icon_);
    EXPECT_FALSE(skins::readIcon({pack, true, 12, 1u << 30})) << "longer than an icon may be";
    // The end would be 0xFFFFFF64, which still fits 32 bits: the refusal comes from the pack's
    // real length, not from a sum that wraps.
    EXPECT_FALSE(skins::readIcon({pack, true, 0xFFFFFF00u, 100})) << "past the pack's end";
    EXPECT_FALSE(skins::readIcon({(dir_.path() / "gone.pcx").string(), false, 0, 0}));
}

} // namespace
