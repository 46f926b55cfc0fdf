/*
 * Runs the store's directory calls against a FileRegistry whose backing text file lies in a
 * temporary folder. The fixture gives one path to the registry and to the raw byte helpers, so a
 * test can plant text before a call and compare or parse the file after it. Planting replaces the
 * file under a registry object that already exists, so these tests need the registry to pick up
 * the current text at the next call. Reads have three outcomes that callers must tell apart: a
 * string, empty when nothing is stored; nullopt when the file can't be used; and a thrown Error
 * when the value is of the wrong kind.
 */
#include "core/registry_file.h"
#include "core/settings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace core;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

namespace {

class SettingsFile : public testing::Test {
protected:
    std::string file() const { return (dir_ / "config" / "registry.reg").string(); }
    FileRegistry& registry() { return registry_; }
    // Makes the folder first because a test may plant before any registry call has created it.
    // Existing content is replaced, not appended to.
    void plant(const std::string& text) {
        std::filesystem::create_directories(dir_ / "config");
        writeBytes(file(), text);
    }
    // Parses the bytes on disk without going through registry_, so a test sees what was really
    // saved. Malformed text gives nullopt.
    std::optional<RegFileTree> tree() const { return parseRegFile(readBytes(file())); }

    // Must stay declared before registry_: members are initialised in this order, and the
    // initialiser of registry_ calls file(), which uses dir_.
    TempDir dir_;
    FileRegistry registry_{file()};
};

// Turns the thrown message into a string that can be compared. A read that succeeds gives the
// empty string, so it fails a comparison with an expected message; exceptions other than Error
// pass through and fail the test.
std::string readError(Registry& registry, const std::string& key, const std::string& name) {
    try {
        store::readDirectory(registry, key, name);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST_F(SettingsFile, NothingStoredReadsEmptyAndLeavesTheKeysWithoutAValue) {
    // Reading is not passive: the missing key is created together with its ancestors, which is why
    // the file can be parsed afterwards and lists four keys, parents first.
    EXPECT_EQ(store::readDirectory(registry(), store::kEraserKey, "Directory"), "");
    const auto keys = tree();
    ASSERT_TRUE(keys);
    std::vector<std::string> paths;
    for (const auto& key : *keys) {
        paths.push_back(key.path);
        EXPECT_TRUE(key.values.empty()) << key.path;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SOFTWARE",
                                               "HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK",
                                               "HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2",
                                               "HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2\\Eraser"}));
}

TEST_F(SettingsFile, WritesInTheRegistryExportFormat) {
    ASSERT_TRUE(store::writeDirectory(registry(), "SOFTWARE\\TARNWICK\\Quake2\\", "C:\\Games\\\"Q2\""));
    // The trailing separator of the key adds no extra level. Inside the quotes each backslash is
    // doubled and each quote gets a backslash, so C:\Games\"Q2" is stored as C:\\Games\\\"Q2\",
    // and the read below undoes it.
    EXPECT_EQ(readBytes(file()), "REGEDIT4\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK]\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"
                                 "\"Directory\"=\"C:\\\\Games\\\\\\\"Q2\\\"\"\r\n");
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "C:\\Games\\\"Q2\"");
}

TEST_F(SettingsFile, NamesMatchWithoutCaseAndATrailingSeparatorNamesTheSameKey) {
    ASSERT_TRUE(store::writeDirectory(registry(), "SOFTWARE\\TARNWICK\\Quake2\\", "/games/quake2"));
    EXPECT_EQ(store::readDirectory(registry(), "software\\tarnwick\\QUAKE2", "directory"),
              "/games/quake2");
    // This spelling differs in case and lacks the trailing separator, yet it must replace the
    // first value. The tree then still holds SOFTWARE, TARNWICK and Quake2, three keys in all.
    ASSERT_TRUE(store::writeDirectory(registry(), "Software\\Tarnwick\\quake2", "/other"));
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "DIRECTORY"), "/other");
    EXPECT_EQ(tree()->size(), 3u) << "no second key for another spelling";
}

TEST_F(SettingsFile, ReadKeepsTheFirst100CharactersAndStopsAtANul) {
    // One slash and 149 letters make 150 characters; the read gives back the slash and the first
    // 99 letters.
    const std::string longPath = "/" + std::string(149, 'x');
    ASSERT_TRUE(store::writeDirectory(registry(), store::kQuake2Key, longPath));
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"),
              longPath.substr(0, 100));
    // The bytes spell /c, a NUL, /x and a NUL. Hex form is needed to put a NUL inside a string
    // value; the read ends at the first one and drops /x.
    plant("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2\\CTC]\r\n"
          "\"Directory\"=hex(1):2f,63,00,2f,78,00\r\n");
    EXPECT_EQ(store::readDirectory(registry(), store::kCtcKey, "Directory"), "/c");
}

TEST_F(SettingsFile, UnexpandedStringsAreReadAsTheyStand) {
    // Type 2 is the registry's expandable string. The bytes spell %HOME%/q2 and a closing NUL, and
    // the variable is not replaced. The text also shows that bare line feeds are accepted.
    plant("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\n"
          "\"Directory\"=hex(2):25,48,4f,4d,45,25,2f,71,32,00\n");
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "%HOME%/q2");
}

TEST_F(SettingsFile, ValueOfAnotherKindIsInvalidDataTypeInTheCallersSpelling) {
    plant("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"
          "\"Directory\"=dword:00000010\r\n"
          "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2\\CTC]\r\n"
          "\"Directory\"=hex:01,02\r\n");
    EXPECT_EQ(readError(registry(), store::kQuake2Key, "Directory"),
              "Invalid data type for 'Directory'");
    // The value is stored as "Directory", but the message repeats the name the caller passed.
    EXPECT_EQ(readError(registry(), store::kQuake2Key, "directory"),
              "Invalid data type for 'directory'");
    EXPECT_EQ(readError(registry(), store::kCtcKey, "Directory"),
              "Invalid data type for 'Directory'");
}

TEST_F(SettingsFile, WriteKeepsOtherKeysValuesAndKinds) {
    plant("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Other]\r\n@=\"default\"\r\n\"Count\"=dword:0000002a\r\n"
          "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK]\r\n\"Directory\"=\"/opt/tarnwick\"\r\n");
    ASSERT_TRUE(store::writeDirectory(registry(), store::kEraserKey, "/q2/eraser"));
    const auto keys = tree();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->front().path, "HKEY_CURRENT_USER\\Other");
    ASSERT_EQ(keys->front().values.size(), 2u);
    // The default value, written as @, comes first, so Count is at index 1. Type 4 is a dword.
    EXPECT_EQ(keys->front().values[1].type, 4u);
    // A dword is held as four bytes, lowest first: 0x0000002a becomes 2a 00 00 00. The explicit
    // length keeps the three NULs, at which the literal would otherwise end.
    EXPECT_EQ(keys->front().values[1].data, std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(store::readDirectory(registry(), store::kLauncherKey, "Directory"), "/opt/tarnwick");
    EXPECT_EQ(store::readDirectory(registry(), store::kEraserKey, "Directory"), "/q2/eraser");
}

TEST_F(SettingsFile, RefusedWhenTheFolderCannotBeCreated) {
    // A plain file stands where the folder should be, so creating the folder fails whatever the
    // user's permissions are.
    writeBytes(dir_ / "not-a-folder", "x");
    FileRegistry blocked((dir_ / "not-a-folder" / "registry.reg").string());
    EXPECT_EQ(store::readDirectory(blocked, store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(blocked, store::kQuake2Key, "/q2"));
}

TEST_F(SettingsFile, CorruptFileIsNeverOverwritten) {
    // The header and key are valid; the last line is not a value, and that one line makes the
    // whole file unusable for reads and writes alike.
    const std::string garbage = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\nnot a value line\r\n";
    plant(garbage);
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    EXPECT_EQ(readBytes(file()), garbage);
}

TEST_F(SettingsFile, FileChangedUnderAnOpenKeyFailsTheSetAndKeepsIt) {
    // The key is opened while the file is still good, so the failure below comes from the set
    // itself, which has to notice that the text has changed since.
    auto key = registry().openKey(store::kQuake2Key);
    ASSERT_TRUE(key);
    plant("garbage");
    EXPECT_THROW(key->writeString("Directory", "/q2"), Error);
    EXPECT_EQ(readBytes(file()), "garbage");
    // The call above proves that it throws; this one repeats it to check the message.
    try {
        key->writeString("Directory", "/q2");
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Directory'");
    }
}

// Each save has to carry over what the other process has stored. If both worked from the same old
// content, the later save would drop the earlier one's key.
TEST_F(SettingsFile, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kKeysEach = 25;
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child opens its own registry on the shared path, as a separate program would. It
            // leaves through _exit, so it runs neither the fixture's destructors nor the remaining
            // tests.
            FileRegistry mine(file());
            bool ok = true;
            // The write stands before "&& ok", so it still runs after an earlier failure; with the
            // operands swapped, one failure would skip the rest.
            for (int i = 0; i < kKeysEach; ++i)
                ok = store::writeDirectory(mine,
                                           "SOFTWARE\\TARNWICK\\P" + std::to_string(process) +
                                               "\\K" + std::to_string(i),
                                           "/dir/" + std::to_string(i)) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Both children must have finished before the 50 keys are read back.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int process = 0; process < 2; ++process)
        for (int i = 0; i < kKeysEach; ++i)
            EXPECT_EQ(store::readDirectory(registry(),
                                           "SOFTWARE\\TARNWICK\\P" + std::to_string(process) +
                                               "\\K" + std::to_string(i),
                                           "Directory"),
                      "/dir/" + std::to_string(i));
}

TEST(SettingsFileLocation, FollowsTheEnvironment) {
    {
        // The variable names the file itself, so nothing is appended. The inner block restores it
        // before the next case.
        testing_support::ScopedEnv file("TARNWICK_REGISTRY", "/somewhere/reg.reg");
        EXPECT_EQ(FileRegistry::defaultFile(), "/somewhere/reg.reg");
    }
    testing_support::ScopedEnv none("TARNWICK_REGISTRY", "");
    // This variable names a folder, to which tarnwick/registry.reg is added.
    testing_support::ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(FileRegistry::defaultFile(), "/xdg/tarnwick/registry.reg");
}

TEST(RegFileFormat, ParsesContinuedHexAndRoundTrips) {
    // A backslash at the end of a line continues the hex list, so Bin has the three bytes 01, 02
    // and 03. The number in hex(7) becomes the value's type.
    const std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
                             "\"Bin\"=hex:01,02,\\\r\n  03\r\n\"Multi\"=hex(7):61,00,00\r\n";
    const auto tree = parseRegFile(text);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->size(), 1u);
    EXPECT_EQ((*tree)[0].values[0].data, "\x01\x02\x03");
    EXPECT_EQ((*tree)[0].values[1].type, 7u);
    EXPECT_EQ(parseRegFile(formatRegFile(*tree))->at(0).values[0].data, "\x01\x02\x03");
    EXPECT_FALSE(parseRegFile("Windows Registry Editor Version 5.00\r\n"));
    // A value line before any key line has no key to belong to, so the text is refused.
    EXPECT_FALSE(parseRegFile("REGEDIT4\r\n\"Orphan\"=\"value\"\r\n"));
    EXPECT_TRUE(parseRegFile(""));
}

} // namespace
