/*
 * Checks how folders and the engine are stored and read through the store functions, over each
 * kind of Registry: the platform's own store, a user's store layered over the machine's, and the
 * settings file used outside Windows. Most tests plant a state, act through the store and then
 * look at the result through a second store or at the raw bytes. Refusals come in two forms that
 * the tests keep apart: a key that cannot be opened gives nullopt or false, while a key that
 * opened and then fails throws Error. An empty string means that the key is there without a value.
 * The settings file tests also use forked processes, held locks and changed permissions, since the
 * file is shared with other programs and users.
 */
#include "core/settings/settings_store.h"
#include "support/test_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef _WIN32
#include "core/settings/registry_file.h"
#include "support/unprivileged.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace core;
using testing_support::readBytes;
using testing_support::RefusingRegistry;
using testing_support::TempDir;
using testing_support::TestStore;
using testing_support::writeBytes;

namespace {

// These are the registry's own type numbers, REG_SZ to REG_DWORD, so a planted value means the
// same to the Windows registry and to the settings file.
constexpr unsigned kString = 1, kExpandString = 2, kBinary = 3, kDword = 4;

/** The bytes of a literal, NULs inside included (not its terminator). */
template <std::size_t N> std::string bytes(const char (&literal)[N]) {
    // N counts the terminator, hence the 1 taken off: "\x10\0\0\0" has N = 5 and gives 4 bytes.
    // Building the string from the pointer alone would stop at the first NUL.
    return std::string(literal, N - 1);
}

// Returns the text of the error, or an empty string when nothing is thrown. A read refused with
// nullopt also gives the empty string.
std::string readError(Registry& registry, const std::string& key, const std::string& name) {
    try {
        store::readDirectory(registry, key, name);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// ---- The store's behaviour, on the settings file and on the real registry alike ----

class Store : public testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so no test sees what another one stored.
    TestStore store_;
    Registry& registry() { return store_.registry(); }
};

// Even a read opens its key by creating it together with its parents, which is why three keys
// exist afterwards. Only the value is missing, and the CTC key, which nothing touched, is not
// made.
TEST_F(Store, NothingStoredReadsEmptyAndLeavesTheKeysWithoutAValue) {
    EXPECT_EQ(store::readDirectory(registry(), store::kEraserKey, "Directory"), "");
    for (const auto& key : {store::kLauncherKey, store::kQuake2Key, store::kEraserKey})
        EXPECT_TRUE(store_.keyExists(key)) << key;
    EXPECT_FALSE(store_.valueExists(store::kEraserKey, "Directory"));
    EXPECT_FALSE(store_.keyExists(store::kCtcKey));
}

TEST_F(Store, NamesMatchWithoutCaseAndATrailingSeparatorNamesTheSameKey) {
    ASSERT_TRUE(
        store::writeDirectory(registry(), "SOFTWARE\\TARNWICK\\Quake2\\", "C:\\Games\\Quake2"));
    EXPECT_EQ(store::readDirectory(registry(), "software\\tarnwick\\QUAKE2", "directory"),
              "C:\\Games\\Quake2");
    // Another spelling of the path replaces the same value; if it made a second key, the read
    // below could still find the old folder.
    ASSERT_TRUE(store::writeDirectory(registry(), "Software\\Tarnwick\\quake2", "D:\\Q2"));
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "DIRECTORY"), "D:\\Q2");
}

TEST_F(Store, ReadKeepsTheFirst100Characters) {
    // 3 + 147 makes 150 characters. The write takes them all and the cut to 100 happens on
    // reading.
    const std::string longPath = "C:\\" + std::string(147, 'x');
    ASSERT_TRUE(store::writeDirectory(registry(), store::kQuake2Key, longPath));
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"),
              longPath.substr(0, 100));
}

TEST_F(Store, StringsAreReadUpToTheirFirstNulAndUnexpanded) {
    // Everything after the first NUL is ignored, even a second string, so the value reads as
    // C:\ctc.
    store_.plant(store::kCtcKey, "Directory", kString, bytes("C:\\ctc\0C:\\other\0"));
    EXPECT_EQ(store::readDirectory(registry(), store::kCtcKey, "Directory"), "C:\\ctc");
    // The expandable kind is accepted as a string, but %SystemDrive% comes back as it was stored.
    store_.plant(store::kQuake2Key, "Directory", kExpandString, bytes("%SystemDrive%\\q2\0"));
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"),
              "%SystemDrive%\\q2");
}

TEST_F(Store, ValueOfAnotherKindIsInvalidDataTypeInTheCallersSpelling) {
    store_.plant(store::kQuake2Key, "Directory", kDword, bytes("\x10\0\0\0"));
    store_.plant(store::kCtcKey, "Directory", kBinary, "\x01\x02");
    EXPECT_EQ(readError(registry(), store::kQuake2Key, "Directory"),
              "Invalid data type for 'Directory'");
    // The value is stored as Directory and found without regard to case, yet the message quotes
    // the name the caller passed.
    EXPECT_EQ(readError(registry(), store::kQuake2Key, "directory"),
              "Invalid data type for 'directory'");
    EXPECT_EQ(readError(registry(), store::kCtcKey, "Directory"),
              "Invalid data type for 'Directory'");
}

TEST_F(Store, WriteReplacesTheValueAndDeletesRemoveIt) {
    ASSERT_TRUE(store::writeDirectory(registry(), store::kLauncherKey, "C:\\A"));
    ASSERT_TRUE(store::writeDirectory(registry(), store::kLauncherKey, "C:\\B"));
    EXPECT_EQ(store::readDirectory(registry(), store::kLauncherKey, "Directory"), "C:\\B");
    // Deleting a value matches its name without case, just as reading does.
    EXPECT_TRUE(registry().deleteValue(store::kLauncherKey, "directory"));
    EXPECT_FALSE(store_.valueExists(store::kLauncherKey, "Directory"));
    // The CTC key lies below the Quake2 key, so this write is what gives Quake2 a subkey for the
    // next check.
    ASSERT_TRUE(store::writeDirectory(registry(), store::kCtcKey, "C:\\ctc"));
    // The order matters: Quake2 is tried while CTC still exists, and deleting CTC afterwards must
    // leave its parent in place.
    EXPECT_FALSE(registry().deleteKey(store::kQuake2Key)) << "a key with subkeys stays";
    EXPECT_TRUE(registry().deleteKey(store::kCtcKey));
    EXPECT_FALSE(store_.keyExists(store::kCtcKey));
    EXPECT_TRUE(store_.keyExists(store::kQuake2Key));
}

// ---- A standard user's store: the user's keys over the machine's ----

/** A store that may be read but never written, as the machine's keys are for a standard user. */
class ReadOnly final : public Registry {
  public:
    explicit ReadOnly(std::unique_ptr<Registry> store) : store_(std::move(store)) {}
    // openKey() may create a key, so a store that cannot be written refuses it outright. Existing
    // keys can still be reached through openExistingKey().
    std::unique_ptr<RegistryKey> openKey(const std::string&) override { return nullptr; }
    std::unique_ptr<RegistryKey> openExistingKey(const std::string& path) override {
        auto key = store_->openExistingKey(path);
        // A key that is missing stays null, so the caller can tell it from one that is there but
        // cannot be written.
        return key ? std::make_unique<Key>(std::move(key)) : nullptr;
    }
    bool deleteValue(const std::string&, const std::string&) override { return false; }
    bool deleteKey(const std::string&) override { return false; }
    std::vector<std::string> subKeyNames(const std::string& path, std::size_t most) override {
        return store_->subKeyNames(path, most);
    }

  private:
    // Reads go to the wrapped key, while writes throw the same error that a real store gives when
    // setting a value fails.
    struct Key final : RegistryKey {
        explicit Key(std::unique_ptr<RegistryKey> key) : key_(std::move(key)) {}
        std::string readString(const std::string& name) override { return key_->readString(name); }
        void writeString(const std::string& name, const std::string&) override {
            throw registry_errors::failedToSet(name);
        }
        void writeNumber(const std::string& name, std::uint32_t) override {
            throw registry_errors::failedToSet(name);
        }
        // The wrapper owns the real key, which lives as long as the wrapper does.
        std::unique_ptr<RegistryKey> key_;
    };
    std::unique_ptr<Registry> store_;
};

/** Two stores of the test's own: the user's and the machine's. */
class StandardUser : public testing::Test {
  protected:
#ifdef _WIN32
    // Two scratch keys under the current user play the two stores, so the test needs no
    // administrator. The tree is deleted first in case an earlier run was cut short and left
    // values behind.
    StandardUser() {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kScratch);
        ::RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kScratch) + "\\User").c_str(), 0, nullptr,
                          0, KEY_ALL_ACCESS, nullptr, &user_, nullptr);
        ::RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kScratch) + "\\Machine").c_str(), 0,
                          nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine_, nullptr);
    }
    // The handles are closed before the tree they point into is deleted.
    ~StandardUser() override {
        ::RegCloseKey(user_);
        ::RegCloseKey(machine_);
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kScratch);
    }
    std::unique_ptr<Registry> userStore() {
        return windowsRegistry(user_);
    }
    std::unique_ptr<Registry> machineStore() {
        return windowsRegistry(machine_);
    }
    static constexpr const char* kScratch = "Software\\TarnwickTest";
    HKEY user_ = nullptr;
    HKEY machine_ = nullptr;
#else
    // Each call makes a new store on the same file. A check through userStore() therefore sees
    // what was saved, not what another store object still has in memory.
    std::unique_ptr<Registry> userStore() {
        return std::make_unique<FileRegistry>((dir_ / "user.reg").string());
    }
    std::unique_ptr<Registry> machineStore() {
        return std::make_unique<FileRegistry>((dir_ / "machine.reg").string());
    }
    TempDir dir_;
#endif
    std::unique_ptr<Registry> launcherStore() {
        // The user's store comes first and is the one written. The machine's is wrapped so that it
        // can be read but refuses each change, as it does for a standard user.
        return layeredRegistry(userStore(), std::make_unique<ReadOnly>(machineStore()));
    }
};

TEST_F(StandardUser, StoresAndReadsEveryFolderInTheUsersKeysAndStillReadsTheMachines) {
    // machineStore() itself can be written; this stands for an installer that ran with more
    // rights.
    ASSERT_TRUE(store::writeDirectory(*machineStore(), store::kLauncherKey, "C:\\Tarnwick"));
    ASSERT_TRUE(store::writeDirectory(*machineStore(), store::kQuake2Key, "C:\\Old"));
    const auto launcher = launcherStore();
    EXPECT_EQ(store::readDirectory(*launcher, store::kLauncherKey, "Directory"), "C:\\Tarnwick")
        << "a folder that only the machine's keys hold is read";
    EXPECT_EQ(store::readDirectory(*launcher, store::kQuake2Key, "Directory"), "C:\\Old");
    const std::pair<std::string, std::string> folders[] = {
        {store::kQuake2Key, "C:\\Games\\Quake2"},
        {store::kEraserKey, "C:\\Games\\Quake2\\eraser"},
        {store::kCtcKey, "C:\\Games\\Quake2\\ctc"}};
    // All the folders are written before the first is read back, so a write that disturbed an
    // earlier one would show.
    for (const auto& [key, folder] : folders)
        ASSERT_TRUE(store::writeDirectory(*launcher, key, folder)) << key;
    for (const auto& [key, folder] : folders) {
        // Reading through a new layered store and then through the user's alone shows both that
        // the user's value wins over C:\Old and where it was stored.
        EXPECT_EQ(store::readDirectory(*launcherStore(), key, "Directory"), folder) << key;
        EXPECT_EQ(store::readDirectory(*userStore(), key, "Directory"), folder) << key;
    }
    EXPECT_EQ(store::readDirectory(*machineStore(), store::kQuake2Key, "Directory"), "C:\\Old")
        << "the machine's keys are left as the installer wrote them";
    EXPECT_TRUE(store::writeEngine(*launcher, "C:\\Games\\Quake2\\yquake2.exe"));
    EXPECT_EQ(store::readEngine(*launcherStore()), "C:\\Games\\Quake2\\yquake2.exe");
}

TEST_F(StandardUser, AStoreThatRefusesBothRefuses) {
    // With neither store opening a key there is nothing to fall back on: the read gives nullopt
    // and the write false, without a throw.
    const auto both =
        layeredRegistry(std::make_unique<RefusingRegistry>(), std::make_unique<RefusingRegistry>());
    EXPECT_EQ(store::readDirectory(*both, store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(*both, store::kQuake2Key, "C:\\Q2"));
}

// A user key that cannot be opened (an empty access list on it) still reads the machine's
// values, the engine as the folder; a write fails rather than going to the machine's keys.
TEST_F(StandardUser, AUserKeyThatRefusesReadsTheMachinesAndWritesNothingThere) {
    ASSERT_TRUE(store::writeDirectory(*machineStore(), store::kQuake2Key, "C:\\Games\\Quake2"));
    ASSERT_TRUE(store::writeEngine(*machineStore(), "C:\\Games\\Quake2\\q2pro.exe"));
    // The machine's store is not wrapped in ReadOnly here, so a write that slipped through to it
    // would succeed and be caught by the checks at the end.
    const auto refusedUser = layeredRegistry(std::make_unique<RefusingRegistry>(), machineStore());
    EXPECT_EQ(store::readDirectory(*refusedUser, store::kQuake2Key, "Directory"),
              "C:\\Games\\Quake2");
    EXPECT_EQ(store::readEngine(*refusedUser), "C:\\Games\\Quake2\\q2pro.exe");
    // The machine has this key, so it opens for reading and the failure comes only when the value
    // is set, as an Error. The engine's write reports the same refusal as false.
    EXPECT_THROW(store::writeDirectory(*refusedUser, store::kQuake2Key, "C:\\Mine"), Error);
    EXPECT_FALSE(store::writeEngine(*refusedUser, "C:\\Games\\Quake2\\yquake2.exe"));
    EXPECT_FALSE(store::writeDirectory(*refusedUser, store::kEraserKey, "C:\\Eraser"))
        << "a key the machine does not have is refused, not made there";
    EXPECT_EQ(store::readDirectory(*machineStore(), store::kQuake2Key, "Directory"),
              "C:\\Games\\Quake2");
    EXPECT_EQ(store::readEngine(*machineStore()), "C:\\Games\\Quake2\\q2pro.exe");
    // openExistingKey() creates nothing, so this looks for the key without making it.
    EXPECT_FALSE(machineStore()->openExistingKey(store::kEraserKey));
}

#ifndef _WIN32 // the settings file is Linux's store; Windows has the registry
// ---- The settings file itself: its format, its refusals, its lock ----

class SettingsFile : public testing::Test {
  protected:
    // The config folder is not made by the fixture. A test that writes without planting first also
    // shows that the store creates the folder.
    std::string file() const { return (dir_ / "config" / "registry.reg").string(); }
    FileRegistry& registry() { return registry_; }
    // Replaces the file behind the back of registry_, as another program would, so the next
    // operation has to notice the change.
    void plant(const std::string& text) {
        std::filesystem::create_directories(dir_ / "config");
        writeBytes(file(), text);
    }
    std::optional<RegFileTree> tree() const { return parseRegFile(readBytes(file())); }

    // dir_ must stay declared before registry_: members are built in that order, and the
    // initialiser of registry_ calls file(), which uses dir_.
    TempDir dir_;
    FileRegistry registry_{file()};
};

TEST_F(SettingsFile, WritesInTheRegistryExportFormat) {
    ASSERT_TRUE(
        store::writeDirectory(registry(), "SOFTWARE\\TARNWICK\\Quake2\\", "C:\\Games\\\"Q2\""));
    // Each parent key gets its own header, parents first, in the caller's spelling and without the
    // trailing backslash. In the value a backslash is doubled and a quote gets one in front, so
    // C:\Games\"Q2" is saved as C:\\Games\\\"Q2\".
    EXPECT_EQ(readBytes(file()), "REGEDIT4\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK]\r\n"
                                 "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"
                                 "\"Directory\"=\"C:\\\\Games\\\\\\\"Q2\\\"\"\r\n");
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"),
              "C:\\Games\\\"Q2\"");
}

// A Tarnwick killed while saving leaves its temporary file; the next save takes its place and
// leaves none.
TEST_F(SettingsFile, ASaveLeavesNoTemporaryFileOfAKilledOne) {
    plant("REGEDIT4\r\n");
    // The leftover breaks off inside a header, so it would not parse if the store ever took it for
    // the settings.
    writeBytes(file() + ".tmp", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\half written");
    ASSERT_TRUE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "/q2");
    // Looks for the extension and not for one name, so a temporary file called something else is
    // found as well.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "config"))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(SettingsFile, ReadsHexStringsAndCutsThem) {
    const std::string longPath = "/" + std::string(149, 'x');
    ASSERT_TRUE(store::writeDirectory(registry(), store::kQuake2Key, longPath));
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"),
              longPath.substr(0, 100));
    // hex(1) is a string given as bytes. 2f 63 is "/c" and the 00 after it ends the string, so the
    // 2f 78 that follow are ignored.
    plant("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2\\CTC]\r\n"
          "\"Directory\"=hex(1):2f,63,00,2f,78,00\r\n");
    EXPECT_EQ(store::readDirectory(registry(), store::kCtcKey, "Directory"), "/c");
}

TEST_F(SettingsFile, WriteKeepsOtherKeysValuesAndKinds) {
    // The planted file holds what the launcher does not use: another root, a default value written
    // as @, and a number. A save rewrites the whole file, so anything the parser dropped would be
    // lost here.
    plant("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Other]\r\n@=\"default\"\r\n\"Count\"=dword:"
          "0000002a\r\n"
          "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK]\r\n\"Directory\"=\"/opt/tarnwick\"\r\n");
    ASSERT_TRUE(store::writeDirectory(registry(), store::kEraserKey, "/q2/eraser"));
    const auto keys = tree();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->front().path, "HKEY_CURRENT_USER\\Other");
    ASSERT_EQ(keys->front().values.size(), 2u);
    // The number has to keep its kind and its bytes: 0000002a is stored lowest byte first as 2a 00
    // 00 00. The length 4 is passed because the data contains NULs.
    EXPECT_EQ(keys->front().values[1].type, 4u);
    EXPECT_EQ(keys->front().values[1].data, std::string("\x2a\0\0\0", 4));
    EXPECT_EQ(store::readDirectory(registry(), store::kLauncherKey, "Directory"), "/opt/tarnwick");
    EXPECT_EQ(store::readDirectory(registry(), store::kEraserKey, "Directory"), "/q2/eraser");
}

TEST_F(SettingsFile, RefusedWhenTheFolderCannotBeCreated) {
    // An ordinary file stands where the folder should be, so the folder cannot be made, whatever
    // rights the test runs with.
    writeBytes(dir_ / "not-a-folder", "x");
    FileRegistry blocked((dir_ / "not-a-folder" / "registry.reg").string());
    EXPECT_EQ(store::readDirectory(blocked, store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(blocked, store::kQuake2Key, "/q2"));
}

TEST_F(SettingsFile, CorruptFileIsNeverOverwritten) {
    const std::string garbage =
        "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\nnot a value line\r\n";
    plant(garbage);
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    EXPECT_EQ(readBytes(file()), garbage);
}

TEST_F(SettingsFile, FileChangedUnderAnOpenKeyFailsTheSetAndKeepsIt) {
    // The key is opened while all is well and kept, so the failure has to come from the write
    // looking at the file again and not from opening.
    auto key = registry().openKey(store::kQuake2Key);
    ASSERT_TRUE(key);
    plant("garbage");
    EXPECT_THROW(key->writeString("Directory", "/q2"), Error);
    EXPECT_EQ(readBytes(file()), "garbage");
    // The expectation above shows that a throw happens; this second try is there to read its
    // message.
    try {
        key->writeString("Directory", "/q2");
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Directory'");
    }
}

TEST_F(SettingsFile, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kKeysEach = 25;
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        // Separate processes are needed because they share nothing but the file and its lock, as
        // two running launchers would.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child opens a store of its own instead of using the one copied by fork, and
            // leaves through _exit so that the fixture's destructors and the test program's exit
            // handlers do not run a second time.
            FileRegistry mine(file());
            bool ok = true;
            // The write stands on the left of &&, so it is carried out even after an earlier one
            // failed, and ok still remembers the failure.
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
    // Both children must have ended before the file is read, or keys still to be written would
    // look lost.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // All 2 x 25 keys must be there. A save built on an old copy of the file would have dropped
    // some of the other process's keys.
    for (int process = 0; process < 2; ++process)
        for (int i = 0; i < kKeysEach; ++i)
            EXPECT_EQ(store::readDirectory(registry(),
                                           "SOFTWARE\\TARNWICK\\P" + std::to_string(process) +
                                               "\\K" + std::to_string(i),
                                           "Directory"),
                      "/dir/" + std::to_string(i));
}

// Busy writers wait their turn in the kernel: none is refused, nothing is lost.
TEST_F(SettingsFile, EightBusyWritersAreAllLetIn) {
    // 8 x 60 makes 480 saves competing for one lock.
    constexpr int kWriters = 8, kWritesEach = 60;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            FileRegistry mine(file());
            // The count of refusals is the child's exit status. It is at most 60, which fits the 8
            // bits that a parent gets to see.
            int refused = 0;
            for (int i = 0; i < kWritesEach; ++i)
                refused += store::writeDirectory(mine, "SOFTWARE\\W" + std::to_string(writer),
                                                 "/dir/" + std::to_string(i))
                               ? 0
                               : 1;
            ::_exit(refused);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes refused";
    }
    // Each writer sets the same value over and over, so its last write, /dir/59, must be the one
    // that stays.
    for (int writer = 0; writer < kWriters; ++writer)
        EXPECT_EQ(
            store::readDirectory(registry(), "SOFTWARE\\W" + std::to_string(writer), "Directory"),
            "/dir/" + std::to_string(kWritesEach - 1));
}

// Reads come from memory: a file rewritten in place with its size and time kept is not read
// again, one whose time changed is (as a save by another process changes it).
TEST_F(SettingsFile, ReadsComeFromMemoryUntilTheFileChangesOnDisk) {
    // The folders used with this have the same length, so the size of the file does not give a
    // change away.
    const auto text = [](const char* folder) {
        return std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"
                           "\"Directory\"=\"") +
               folder + "\"\r\n";
    };
    plant(text("/q2a"));
    ASSERT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "/q2a");
    struct stat before {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    {
        // Opening for reading and writing does not truncate or replace the file, so it stays the
        // same file with other bytes in it.
        std::fstream inPlace(file(), std::ios::in | std::ios::out | std::ios::binary);
        inPlace << text("/q2b");
    }
    // Both times are put back as they were. The time of the last status change cannot be set this
    // way, so the store must not go by that one.
    const struct timespec kept[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file().c_str(), kept, 0), 0);
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "/q2a")
        << "read again though nothing showed a change";
    // Moving the modification time by one second, with the bytes left alone, is enough to make the
    // store read the file again.
    const struct timespec later[2] = {before.st_atim,
                                      {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file().c_str(), later, 0), 0);
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "/q2b");
    // Another store's save is read by this one.
    FileRegistry other(file());
    // No time is adjusted by hand here: an ordinary save by another store has to be noticeable by
    // itself.
    ASSERT_TRUE(store::writeDirectory(other, store::kQuake2Key, "/q2c"));
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "/q2c");
}

// Another program holding the lock keeps no read waiting; a change still waits its turn.
TEST_F(SettingsFile, AReadNeverWaitsForTheLock) {
    ASSERT_TRUE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    const int held = ::open((file() + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    // flock ties the lock to this open file and not to the process, so it also blocks a store of
    // the same process that opens the lock file for itself.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // A store with nothing in memory has to go to the disk, which shows that the first read does
    // without the lock too. The key must exist already, since creating it would be a change.
    FileRegistry fresh(file()); // one that has read nothing yet
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(store::readDirectory(fresh, store::kQuake2Key, "Directory"), "/q2");
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "/q2");
    EXPECT_TRUE(fresh.subKeyNames("SOFTWARE\\TARNWICK", 10).size() > 0);
    // Far below the ten seconds a blocked operation waits, so a read that queued for the lock
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    // Closing the one descriptor that holds the lock releases it. The write below starts while it
    // is still held and gets its turn about 300 ms later.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(held);
    });
    EXPECT_TRUE(store::writeDirectory(fresh, store::kQuake2Key, "/q2new")) << "let in once free";
    // The thread must be joined before it goes out of scope; destroying a thread that can still be
    // joined ends the program.
    release.join();
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "/q2new");
}

TEST_F(SettingsFile, ALockThatIsReallyStuckIsRefusedAfterTenSeconds) {
    const std::string text = "REGEDIT4\r\n";
    plant(text);
    const int stuck = ::open((file() + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(stuck, 0);
    ASSERT_EQ(::flock(stuck, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(stuck);
    // The lower bound is slightly under ten seconds to allow for timer rounding, and the upper one
    // leaves room for a loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(9900));
    EXPECT_LT(waited, std::chrono::seconds(12));
    // Giving up must leave the file as it was, since another program may be in the middle of a
    // change.
    EXPECT_EQ(readBytes(file()), text);
}

// A stuck lock costs one long wait: later operations give up at once, and the refusal says
// which lock another program holds rather than that the settings are broken.
TEST_F(SettingsFile, AfterAStuckLockLaterOperationsFailAtOnceAndNameTheLock) {
    // The file has no keys, so the reads below have to create theirs. That is a change and needs
    // the lock, unlike reading a key that exists.
    plant("REGEDIT4\r\n");
    const std::string lock = file() + ".lock";
    const int stuck = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(stuck, 0);
    ASSERT_EQ(::flock(stuck, LOCK_EX), 0);
    // No lock has been refused yet, so the message is the general one.
    EXPECT_EQ(store::refusalMessage(registry()), store::kRegistryMessage);
    // This first operation takes the full wait; the clock for the later ones starts after it.
    EXPECT_FALSE(store::readDirectory(registry(), store::kQuake2Key, "Directory"));
    EXPECT_EQ(registry().busyLock(), lock);
    const auto started = std::chrono::steady_clock::now();
    // Three full waits would take thirty seconds; together these must stay under two.
    for (int read = 0; read < 3; ++read)
        EXPECT_FALSE(store::readDirectory(registry(), store::kEraserKey, "Directory"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(store::refusalMessage(registry()),
              "Another program holds Tarnwick's settings (the lock file " + lock +
                  "). Close it or wait until it is done, then try again.");
    ::close(stuck);
    // The short waits are no lasting state: once the lock is free an operation goes through, and
    // its success clears the remembered lock and the message that names it.
    EXPECT_TRUE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    EXPECT_EQ(registry().busyLock(), "");
    EXPECT_EQ(store::refusalMessage(registry()), store::kRegistryMessage);
}

TEST(SettingsFileLocation, FollowsTheEnvironment) {
    {
        // The block ends the variable's life here, so the next case starts without it.
        testing_support::ScopedEnv file("TARNWICK_REGISTRY", "/somewhere/reg.reg");
        EXPECT_EQ(FileRegistry::defaultFile(), "/somewhere/reg.reg");
    }
    // An empty variable counts as unset, and the choice passes to XDG_CONFIG_HOME.
    testing_support::ScopedEnv none("TARNWICK_REGISTRY", "");
    testing_support::ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(FileRegistry::defaultFile(), "/xdg/tarnwick/registry.reg");
}

// ---- Settings files as other programs and users leave them ----

/**
 * A settings file and what the launcher reads from it. A file that parses reads the two stored
 * folders and, after a write elsewhere, still reads them; a refused one (nullopt) fails every
 * operation and keeps its bytes.
 */
struct FileCase {
    const char* name;
    std::string text;
    // An empty optional in this field and the next stands for a refused file.
    std::optional<std::string> launcher;
    std::optional<std::string> quake2;
};

class SettingsFileTexts : public SettingsFile, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFileTexts, ReadAndSavedAsTheFileSays) {
    const FileCase& c = GetParam();
    plant(c.text);
    EXPECT_EQ(store::readDirectory(registry(), store::kLauncherKey, "Directory"), c.launcher);
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), c.quake2);
    // The write goes to a third key, so the two folders checked afterwards can only have come
    // through the rewritten file.
    const bool written = store::writeDirectory(registry(), store::kEraserKey, "/q2/eraser");
    // The second folder serves as the mark of a refused file, so each case that parses must expect
    // a value for it.
    if (!c.quake2) {
        EXPECT_FALSE(written);
        EXPECT_EQ(readBytes(file()), c.text) << "a file that cannot be parsed stays as it is";
        return;
    }
    ASSERT_TRUE(written);
    ASSERT_TRUE(tree()) << "the saved file parses";
    EXPECT_EQ(store::readDirectory(registry(), store::kLauncherKey, "Directory"), c.launcher);
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), c.quake2);
    EXPECT_EQ(store::readDirectory(registry(), store::kEraserKey, "Directory"), "/q2/eraser");
}

// The cases put their odd text between these two pieces. If the parser ran on too far, it would
// swallow the header of the second piece, and the Quake2 folder would be missing or land in the
// wrong key.
const std::string kHead = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK]\r\n"
                          "\"Directory\"=\"/opt/tarnwick\"\r\n";
const std::string kQuake2 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TARNWICK\\Quake2]\r\n"
                            "\"Directory\"=\"/games/q2\"\r\n";

// Comments ending in a backslash must not join the next line, while hex data ending in one must.
// The two oversized kinds would both come out as 1, a plain string, if they wrapped: 100000001 in
// 32 bits and 10000000000000001 in 64. The dword is refused for its ninth digit even though its
// value is just 1.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTexts,
    testing::Values(
        FileCase{"Plain", kHead + kQuake2, "/opt/tarnwick", "/games/q2"},
        FileCase{"CommentEndingInABackslashDoesNotContinue",
                 kHead + "; moved from C:\\\r\n" + kQuake2, "/opt/tarnwick", "/games/q2"},
        FileCase{"CommentEndingInCommaBackslashDoesNotContinue", kHead + "; a,\\\r\n" + kQuake2,
                 "/opt/tarnwick", "/games/q2"},
        FileCase{"HexDataContinuesOverLines", kHead + "\"Bin\"=hex:01,\\\r\n  02\r\n" + kQuake2,
                 "/opt/tarnwick", "/games/q2"},
        FileCase{"HeaderOfSeparatorsOnly", kHead + "[\\]\r\n" + kQuake2, std::nullopt,
                 std::nullopt},
        FileCase{"HeaderWithAnEmptyName", kHead + "[HKEY_LOCAL_MACHINE\\\\SOFTWARE]\r\n" + kQuake2,
                 std::nullopt, std::nullopt},
        FileCase{"KindOf17Digits", kHead + "\"K\"=hex(10000000000000001):00\r\n" + kQuake2,
                 std::nullopt, std::nullopt},
        FileCase{"KindBeyond32Bits", kHead + "\"K\"=hex(100000001):00\r\n" + kQuake2, std::nullopt,
                 std::nullopt},
        FileCase{"LargestKind", kHead + "\"K\"=hex(ffffffff):00\r\n" + kQuake2, "/opt/tarnwick",
                 "/games/q2"},
        FileCase{"DwordOf9Digits", kHead + "\"K\"=dword:000000001\r\n" + kQuake2, std::nullopt,
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegFileFormat, KindBeyond32BitsIsRefusedNotWrapped) {
    const auto tree =
        parseRegFile("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"K\"=hex(ffffffff):00\r\n");
    ASSERT_TRUE(tree);
    // The largest number that fits 32 bits is kept exactly; the next check goes beyond it, where
    // wrapping would give 1.
    EXPECT_EQ(tree->at(0).values.at(0).type, 0xFFFFFFFFu);
    EXPECT_FALSE(
        parseRegFile("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"K\"=hex(100000001):00\r\n"));
}

/** How the settings file is set up on disk, and whether the store may write it. */
struct SetupCase {
    const char* name;
    // Runs after the file has been planted and may change its permissions.
    std::function<void(const std::filesystem::path& file)> setup;
    // False also means that the read is refused, because reading opens the key in the way a write
    // does.
    bool writable;
    // Compared with the mask 07777, so special bits such as setuid would be noticed along with the
    // nine ordinary ones.
    mode_t modeAfter; ///< the file's permission bits afterwards
};

class SettingsFileSetups : public SettingsFile, public testing::WithParamInterface<SetupCase> {};

TEST_P(SettingsFileSetups, SaveKeepsTheSetupOrRefuses) {
    const SetupCase& c = GetParam();
    plant(kHead + kQuake2);
    c.setup(file());
    // Taken after the setup, so a refusal is measured against the file as the store found it.
    const std::string before = readBytes(file());
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"),
              c.writable ? std::optional<std::string>("/games/q2") : std::nullopt);
    EXPECT_EQ(store::writeDirectory(registry(), store::kQuake2Key, "/new/q2"), c.writable);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
    if (c.writable)
        EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), "/new/q2");
    else
        EXPECT_EQ(readBytes(file()), before);
}

// Root may write a file whatever its permission bits say, so the store has to look at the mode
// itself to refuse 0444. A file others could read, 0664, is narrowed to 0600 by the first save.
INSTANTIATE_TEST_SUITE_P(
    Setups, SettingsFileSetups,
    testing::Values(SetupCase{"ReadOnlyIsRefusedEvenForRoot",
                              [](const auto& f) { ::chmod(f.c_str(), 0444); }, false, 0444},
                    SetupCase{"PrivateKeepsItsMode",
                              [](const auto& f) { ::chmod(f.c_str(), 0600); }, true, 0600},
                    SetupCase{"ReadableByOthersBecomesTheOwnersAlone",
                              [](const auto& f) { ::chmod(f.c_str(), 0664); }, true, 0600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, ANewFileIsTheOwnersAlone) {
    // With an empty umask the mode is just what the store asks for; the usual umask could hide a
    // mode that is too wide. It is put back before the ASSERT, which may leave the test.
    const mode_t before = ::umask(0);
    const bool written = store::writeDirectory(registry(), store::kQuake2Key, "/new/q2");
    ::umask(before);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SettingsFile, SymbolicLinkIsWrittenThroughAndStaysALink) {
    std::filesystem::create_directories(dir_ / "real");
    const auto target = dir_ / "real" / "settings.reg";
    writeBytes(target, kHead + kQuake2);
    std::filesystem::create_directories(dir_ / "config");
    // The link is relative, so it has to be resolved from the config folder and not from the
    // current one.
    std::filesystem::create_symlink("../real/settings.reg", file());
    ASSERT_TRUE(store::writeDirectory(registry(), store::kQuake2Key, "/new/q2"));
    // A save that renamed its temporary file over the link would leave an ordinary file here and
    // the real settings unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    FileRegistry direct(target.string());
    EXPECT_EQ(store::readDirectory(direct, store::kQuake2Key, "Directory"), "/new/q2");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "config" / "registry.reg.tmp"));
}

TEST_F(SettingsFile, FifoOrFolderAsTheFileIsRefusedWithoutWaiting) {
    std::filesystem::create_directories(dir_ / "config");
    // Opening a FIFO for reading normally blocks until a writer turns up, and none does here. A
    // store that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(file().c_str(), 0644), 0);
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    // The same path now becomes a folder, and the same store object has to refuse that as well.
    std::filesystem::remove(file());
    std::filesystem::create_directories(file());
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
}

TEST_F(SettingsFile, StoreThatCanBeReadButNotWrittenRefusesEveryOpen) {
    // Another user's settings: readable, in a folder we may not write.
    plant(kHead + kQuake2);
    ::chmod((dir_ / "config").c_str(), 0755);
    ::chmod(file().c_str(), 0644);
    ::chmod(dir_.str().c_str(), 0755);
    // The path is worked out before the rights are dropped, and the store is built after, so that
    // its file access is that of the other user.
    const std::string path = file();
    // The result has two levels: no value when the rights could not be dropped, otherwise a text
    // that is empty on success and names the failed check if not.
    const auto failed = testing_support::runUnprivileged([&]() -> std::string {
        FileRegistry theirs(path);
        if (store::readDirectory(theirs, store::kQuake2Key, "Directory"))
            return "the read was not refused";
        // A refusal must come as false. A throw would mean that the key had opened, so it is
        // reported as a failure of its own.
        try {
            if (store::writeDirectory(theirs, store::kQuake2Key, "/mine"))
                return "the write was not refused";
        } catch (const Error& e) {
            return std::string("the write threw instead of refusing: ") + e.what();
        }
        return "";
    });
    if (!failed) GTEST_SKIP() << "cannot drop privileges to check another user's file";
    EXPECT_EQ(*failed, "");
    EXPECT_EQ(readBytes(file()), kHead + kQuake2);
}

// Root saving a user's settings (sudo -E tarnwick) gives the file back to its owner, so the
// user can read it afterwards; a user who cannot give another's file back leaves it alone.
TEST_F(SettingsFile, ASaveKeepsTheFilesOwnerOrRefuses) {
    plant(kHead + kQuake2);
    ::chmod(file().c_str(), 0600);
    // The left side keeps chown from being tried without root. A failing chown skips the test as
    // well, as may happen in a container.
    if (::geteuid() != 0 ||
        ::chown(file().c_str(), testing_support::kNobody, testing_support::kNobody) != 0)
        GTEST_SKIP() << "only root can save another user's file";
    ASSERT_TRUE(store::writeDirectory(registry(), store::kEraserKey, "/games/eraser"));
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // A save puts a new file in the old one's place, and one made by root would belong to root
    // unless its owner were set.
    EXPECT_EQ(st.st_uid, testing_support::kNobody);
    EXPECT_EQ(st.st_gid, testing_support::kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The bytes are read directly to show that the save took place and not just that the owner
    // stayed.
    EXPECT_NE(readBytes(file()).find("/games/eraser"), std::string::npos);

    // Root's file, writable by all, in a folder all may write: nobody may not take it over.
    ::chown(file().c_str(), 0, 0);
    ::chmod(file().c_str(), 0666);
    ::chmod((dir_ / "config").c_str(), 0777);
    ::chmod(dir_.str().c_str(), 0755);
    // By now the permissions of file and folder would let anybody replace the file, so a refusal
    // has to come from the store seeing that it could not keep root as the owner.
    const std::string before = readBytes(file());
    const std::string path = file();
    const auto failed = testing_support::runUnprivileged([&]() -> std::string {
        FileRegistry rootsFile(path);
        return store::writeDirectory(rootsFile, store::kCtcKey, "/mine")
                   ? "root's file was replaced"
                   : "";
    });
    if (!failed) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(*failed, "");
    EXPECT_EQ(readBytes(file()), before);
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // The refused save may have got as far as its temporary file, which must be gone too.
    EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
}

TEST_F(SettingsFile, OpenExistingKeyCreatesNothing) {
    plant(kHead);
    // A key that is missing gives null, and neither it nor its parents are added to the file.
    EXPECT_EQ(registry().openExistingKey(store::kUninstallKey), nullptr);
    EXPECT_EQ(registry().openExistingKey(store::kQuake2Key), nullptr);
    EXPECT_EQ(readBytes(file()), kHead);
    auto launcher = registry().openExistingKey(store::kLauncherKey);
    ASSERT_TRUE(launcher);
    EXPECT_EQ(launcher->readString("directory"), "/opt/tarnwick");
    launcher.reset();
    plant("garbage");
    // A file that cannot be parsed throws instead of giving null, so a caller does not take broken
    // settings for a missing key.
    EXPECT_THROW(registry().openExistingKey(store::kLauncherKey), Error);
}

TEST(RegFileFormat, ParsesContinuedHexAndRoundTrips) {
    // The hex data goes on over a line break and an indent, and hex(7) is a kind the launcher has
    // no use for but must carry through.
    const std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
                             "\"Bin\"=hex:01,02,\\\r\n  03\r\n\"Multi\"=hex(7):61,00,00\r\n";
    const auto tree = parseRegFile(text);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->size(), 1u);
    EXPECT_EQ((*tree)[0].values[0].data, "\x01\x02\x03");
    EXPECT_EQ((*tree)[0].values[1].type, 7u);
    // Formatting and parsing again must give the same bytes, because each save sends all the other
    // programs' values through this pair.
    EXPECT_EQ(parseRegFile(formatRegFile(*tree))->at(0).values[0].data, "\x01\x02\x03");
    EXPECT_FALSE(parseRegFile("Windows Registry Editor Version 5.00\r\n"));
    // A value before the first key header belongs to no key, so the text is refused.
    EXPECT_FALSE(parseRegFile("REGEDIT4\r\n\"Orphan\"=\"value\"\r\n"));
    // Empty text is an empty tree and not an error, unlike text with the wrong first line.
    EXPECT_TRUE(parseRegFile(""));
}

// A key `levels` names below the root, each name `length` characters long.
std::string deepKey(std::size_t levels, std::size_t length) {
    // The root is not counted: deepKey(2, 1) gives HKEY_LOCAL_MACHINE\a\b. The letters go round
    // after 26 levels.
    std::string path = "HKEY_LOCAL_MACHINE";
    for (std::size_t level = 0; level < levels; ++level)
        path += "\\" + std::string(length, static_cast<char>('a' + level % 26));
    return path;
}

// Each limit is tried on both sides: 512 levels pass and 513 fail, names of 255 characters pass
// and 256 fail. The 10000 levels show that a path far beyond the limit is refused and not followed
// down.
TEST(RegFileFormat, KeysFollowTheRegistrysLimitsOnNamesAndDepth) {
    const struct {
        std::size_t levels, length;
        bool parses;
    } cases[] = {
        {512, 1, true}, {513, 1, false}, {3, 255, true}, {3, 256, false}, {10000, 1, false}};
    for (const auto& c : cases) {
        const std::string text = "REGEDIT4\r\n\r\n[" + deepKey(c.levels, c.length) + "]\r\n";
        EXPECT_EQ(parseRegFile(text).has_value(), c.parses) << c.levels << "x" << c.length;
    }
}

TEST_F(SettingsFile, AKeyBeyondTheLimitsRefusesTheFileAndLeavesItAlone) {
    const std::string text = kHead + "\r\n[" + deepKey(10000, 1) + "]\r\n";
    plant(text);
    // The time is bounded because the work on a very deep path could grow much faster than its
    // length.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(readBytes(file()), text);
    // Nor does the store make such a key itself.
    plant(kHead);
    // substr(19) cuts off the 18 characters of HKEY_LOCAL_MACHINE and the backslash after them,
    // since openKey() takes paths below that root. 513 levels remain, one too many.
    EXPECT_EQ(registry().openKey(deepKey(513, 1).substr(19)), nullptr);
    EXPECT_EQ(registry().openKey("SOFTWARE\\" + std::string(256, 'n')), nullptr);
    EXPECT_EQ(readBytes(file()), kHead);
}

TEST_F(SettingsFile, AFileBeyond64MegabytesIsRefusedUnread) {
    plant(kHead + kQuake2);
    // The start of the file is still valid, so the refusal has to come from the size, here 1 GiB.
    std::filesystem::resize_file(file(), std::uintmax_t{1} << 30); // sparse: costs no disk
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    // Reading 1 GiB twice would hardly fit in this time, which shows that the size is looked at
    // first.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(std::filesystem::file_size(file()), std::uintmax_t{1} << 30);
}

TEST_F(SettingsFile, ADeviceAsTheFileIsRefusedBeforeItsLockIsMade) {
    std::filesystem::create_directories(dir_ / "config");
    // A FIFO stands in for a device because it can be made without root. It is reached through a
    // link, as a settings path pointing at a device might be.
    ASSERT_EQ(::mkfifo((dir_ / "device").c_str(), 0644), 0);
    std::filesystem::create_symlink(dir_ / "device", file());
    EXPECT_EQ(store::readDirectory(registry(), store::kQuake2Key, "Directory"), std::nullopt);
    EXPECT_FALSE(store::writeDirectory(registry(), store::kQuake2Key, "/q2"));
    // The check is made beside the link's target. For a real device that would be a system folder,
    // where nothing may be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "device.lock"));
}

TEST(SettingsFileLocation, ARelativeFileIsPinnedAtStartUp) {
    TempDir first, second;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(first.path());
    testing_support::ScopedEnv relative("TARNWICK_REGISTRY", "settings/registry.reg");
    // The relative path is tied to the folder that is current at this moment, so this has to run
    // before anything changes the current folder.
    pinSettingsFile();
    std::filesystem::current_path(second.path()); // as the pickers change the folder
    const std::string pinned = FileRegistry::defaultFile();
    // The old folder comes back before the check and before the two temporary folders are removed,
    // so later tests do not run in a folder that is gone.
    std::filesystem::current_path(before);
    EXPECT_EQ(pinned, (first / "settings" / "registry.reg").string());
}

#endif

} // namespace
