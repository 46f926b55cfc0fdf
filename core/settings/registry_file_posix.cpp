// The settings file: the registry's key tree kept in one file on Linux.
#include "core/settings/registry_file.h"

#include "core/ascii.h"
#include "core/files/file.h"
#include "core/files/user_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace core {

namespace {

namespace fs = std::filesystem;

const std::string kRoot = "HKEY_LOCAL_MACHINE";

// No real store comes near this; a larger file is refused before it is read.
constexpr off_t kMaxFileSize = 64 << 20;

// The key's full path below the root, or nullopt for a path the registry would refuse.
std::optional<std::string> fullPath(const std::string& path) {
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '\\')
        trimmed.pop_back();
    const std::string full = trimmed.empty() ? kRoot : kRoot + "\\" + trimmed;
    if (!validKeyPath(full)) return std::nullopt;
    return full;
}

RegFileValue* findValue(RegFileKey& key, std::string_view name) {
    for (auto& value : key.values)
        if (ascii::equalsNoCase(value.name, name)) return &value;
    return nullptr;
}
const RegFileValue* findValue(const RegFileKey& key, std::string_view name) {
    return findValue(const_cast<RegFileKey&>(key), name);
}

// The signal that wakes a thread waiting for the lock when its time is up; its handler does
// nothing, and without SA_RESTART the wait returns with EINTR.
int wakeSignal() {
    static const int signal = [] {
        const int chosen = SIGRTMIN + 7;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        ::sigaction(chosen, &action, nullptr);
        return chosen;
    }();
    return signal;
}

/**
 * Takes an exclusive flock on `fd`, blocked in the kernel so that a waiter gets the lock as
 * soon as it is free (polling let busy writers take it again in between); false after `limit`
 * of waiting, for a lock that is really stuck.
 */
bool lockWithin(int fd, std::chrono::milliseconds limit) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    const int signal = wakeSignal();
    std::mutex mutex;
    std::condition_variable changed;
    bool locked = false;
    std::atomic<bool> timedOut{false};
    const pthread_t waiter = ::pthread_self();
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(mutex);
        if (changed.wait_for(hold, limit, [&] { return locked; })) return;
        timedOut = true;
        // Until the waiter has seen it: a wake sent just before it blocked would be lost.
        while (!locked) {
            ::pthread_kill(waiter, signal);
            changed.wait_for(hold, std::chrono::milliseconds(10), [&] { return locked; });
        }
    });
    bool held = false;
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) {
            held = true;
            break;
        }
        if (errno != EINTR || timedOut) break;
    }
    {
        std::lock_guard<std::mutex> hold(mutex);
        locked = true; // done waiting, with or without the lock
    }
    changed.notify_all();
    watchdog.join();
    if (!held && timedOut) errno = EWOULDBLOCK; // held by another all along
    return held;
}

/** How long an operation waits for the lock: long once, briefly while it stays stuck. */
struct LockWait {
    std::string& stuckLock; ///< the lock file whose wait timed out; empty when none did
};

constexpr std::chrono::seconds kLockWait{10};
constexpr std::chrono::milliseconds kStuckLockWait{200};

/** An exclusive advisory lock on "<file>.lock"; given up after ten seconds of waiting. */
class FileLock final {
  public:
    FileLock(const fs::path& file, LockWait wait) {
        const fs::path lockPath = fs::path(file) += ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) return;
        const bool stuckBefore = !wait.stuckLock.empty();
        if (lockWithin(fd_, stuckBefore ? std::chrono::milliseconds(kStuckLockWait) : kLockWait)) {
            wait.stuckLock.clear();
            return;
        }
        if (errno == EINTR || errno == EWOULDBLOCK) wait.stuckLock = lockPath.string();
        ::close(fd_);
        fd_ = -1;
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

bool sameState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Writable as the registry's full access demands: the folder takes a new file, and an existing
// settings file is a regular file with a write permission bit that we may use.
bool writable(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
}

// Where the settings are saved (a chain of links followed, so that a linked file stays linked),
// its folder made; empty when the file is a device, a FIFO or too large to be settings.
std::optional<fs::path> settingsTarget(const std::string& file) {
    const fs::path target = followLinks(file);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize))
        return std::nullopt;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    return target;
}

/** The settings file as read: whether it exists, its state when read, and its keys. */
struct FileContents {
    bool exists = false;
    struct stat state {};
    RegFileTree tree;
};

// Reads and parses the whole file; nullopt when it cannot be read or is not in the format. A
// file is only ever replaced whole (renamed over), so a read needs no lock.
std::optional<FileContents> readContents(const fs::path& target) {
    FileContents contents;
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return contents;
        return std::nullopt;
    }
    std::string text;
    bool ok = ::fstat(fd, &contents.state) == 0 && S_ISREG(contents.state.st_mode) &&
              contents.state.st_size <= kMaxFileSize;
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        ok = (n > 0 || errno == EINTR) && text.size() <= static_cast<std::size_t>(kMaxFileSize);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto parsed = ok ? parseRegFile(text) : std::nullopt;
    if (!parsed) return std::nullopt;
    contents.tree = std::move(*parsed);
    contents.exists = true;
    return contents;
}

/**
 * The settings file opened with full access for one change: the lock, the tree as read under
 * it, and the file's state when read.
 */
class Session final {
  public:
    /** nullptr when the store refuses: no lock, not writable, not regular, or not parsable. */
    static std::unique_ptr<Session> open(const std::string& file, LockWait wait) {
        const auto target = settingsTarget(file);
        if (!target) return nullptr;
        auto session = std::unique_ptr<Session>(new Session(*target, wait));
        if (!session->lock_.held() || !writable(*target)) return nullptr;
        auto contents = readContents(*target);
        if (!contents) return nullptr;
        session->contents_ = std::move(*contents);
        return session;
    }

    const RegFileTree& tree() const { return contents_.tree; }
    const struct stat& state() const { return contents_.state; }

    /** Saves the tree whole through a temporary file, the owner's alone: its owner's
     *  permission bits are kept, nobody else's (it may name secrets of the player's). */
    bool save(RegFileTree tree) {
        const fs::path temporary = fs::path(target_) += ".tmp";
        const std::string text = formatRegFile(tree);
        if (text.size() > static_cast<std::size_t>(kMaxFileSize)) return false; // unreadable
        ::unlink(temporary.c_str());
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        bool ok = !contents_.exists ||
                  (keepOwner(fd) && ::fchmod(fd, contents_.state.st_mode & 07700) == 0);
        for (std::size_t done = 0; ok && done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
        struct stat saved {};
        ok = ok && ::fsync(fd) == 0 && ::fstat(fd, &saved) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temporary.c_str(), target_.c_str()) == 0;
        if (!ok) {
            ::unlink(temporary.c_str());
            return false;
        }
        contents_ = {true, saved, std::move(tree)};
        return true;
    }

  private:
    // The new file goes to the old one's owner (root saving a user's file must not take it
    // over); a file that cannot be given back is not replaced.
    bool keepOwner(int fd) const {
        const struct stat& old = contents_.state;
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int owner = ::fchown(fd, old.st_uid, static_cast<gid_t>(-1));
        }
        struct stat made {};
        return ::fstat(fd, &made) == 0 && made.st_uid == old.st_uid;
    }

    Session(fs::path target, LockWait wait) : target_(std::move(target)), lock_(target_, wait) {}

    fs::path target_;
    FileLock lock_;
    FileContents contents_;
};

} // namespace

/**
 * The settings file as last read, shared by a store and the keys it opened: every read is
 * answered from it, and the file is read again only when its state on disk (its identity, size
 * or time) changed, by another process or another store. A change takes the lock for its one
 * read-change-save and leaves what it saved here.
 */
struct SettingsMemory {
    /** The keys of one reading of the file, found by path without regard to case. */
    struct Snapshot {
        explicit Snapshot(FileContents read) : contents(std::move(read)), index(contents.tree) {}
        const RegFileKey* find(std::string_view path) const { return index.find(path); }
        FileContents contents;
        mutable RegFileIndex index;
    };

    explicit SettingsMemory(std::string settingsFile) : file(std::move(settingsFile)) {}

    /** The file as it is now; nullptr when the store refuses it (as for a change, but unlocked). */
    std::shared_ptr<const Snapshot> current() {
        const auto target = settingsTarget(file);
        if (!target || !writable(*target)) return nullptr;
        struct stat now {};
        const bool exists = ::lstat(target->c_str(), &now) == 0;
        {
            const std::lock_guard<std::mutex> hold(mutex);
            if (last && last->contents.exists == exists &&
                (!exists || sameState(now, last->contents.state)))
                return last;
        }
        auto read = readContents(*target);
        if (!read) return nullptr;
        auto snapshot = std::make_shared<const Snapshot>(std::move(*read));
        const std::lock_guard<std::mutex> hold(mutex);
        last = snapshot;
        return snapshot;
    }

    /** What a change saved: the file as it now is. */
    void remember(const Session& session) {
        auto snapshot =
            std::make_shared<const Snapshot>(FileContents{true, session.state(), session.tree()});
        const std::lock_guard<std::mutex> hold(mutex);
        last = std::move(snapshot);
    }

    std::unique_ptr<Session> lockedSession() { return Session::open(file, LockWait{busyLock}); }

    const std::string file;
    /**
     * The lock file whose wait last timed out, until a lock is had again: meanwhile each change
     * waits only briefly, so a stuck lock costs one long wait, not one per change.
     */
    std::string busyLock;
    std::mutex mutex; ///< guards `last`: a key may be read on another thread
    std::shared_ptr<const Snapshot> last;
};

namespace {

enum class Outcome { Unchanged, Changed, Refused };

// One locked read-change-save; false when the store refuses or the save fails.
template <typename Change> bool updateTree(SettingsMemory& memory, Change&& change) {
    const auto session = memory.lockedSession();
    if (!session) return false;
    RegFileTree tree = session->tree();
    switch (change(tree)) {
    case Outcome::Unchanged:
        return true;
    case Outcome::Changed:
        if (!session->save(std::move(tree))) return false;
        memory.remember(*session);
        return true;
    case Outcome::Refused:
        return false;
    }
    return false;
}

// A string value's text up to its first NUL, as the registry reads it.
std::string readValue(const RegFileKey* key, const std::string& name) {
    const RegFileValue* value = key ? findValue(*key, name) : nullptr;
    if (!value || value->data.empty()) return {};
    if (value->type != 1 && value->type != 2) throw registry_errors::invalidDataType(name);
    return value->data.substr(0, value->data.find('\0'));
}

void setValues(RegFileTree& tree, const std::string& path,
               const std::vector<RegFileValue>& values) {
    RegFileKey& key = RegFileIndex(tree).create(path);
    for (const RegFileValue& set : values) {
        if (RegFileValue* value = findValue(key, set.name))
            *value = {value->name, set.type, set.data};
        else
            key.values.push_back(set);
    }
}

RegFileValue numberValue(const std::string& name, std::uint32_t number) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
    return {name, 4, bytes};
}

std::vector<RegFileValue>
stringValues(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<RegFileValue> set;
    for (const auto& [name, text] : values)
        set.push_back({name, 1, text});
    return set;
}

/** A key of a tree held under the lock, read and changed in memory for one change's save. */
class HeldKey final : public RegistryKey {
  public:
    HeldKey(RegFileTree& tree, std::string path) : tree_(tree), path_(std::move(path)) {}
    std::string readString(const std::string& name) override {
        return readValue(RegFileIndex(tree_).find(path_), name);
    }
    void writeString(const std::string& name, const std::string& text) override {
        set({{name, 1, text}});
    }
    void writeNumber(const std::string& name, std::uint32_t number) override {
        set({numberValue(name, number)});
    }
    void writeStrings(const std::vector<std::pair<std::string, std::string>>& values) override {
        if (!values.empty()) set(stringValues(values));
    }
    /** The first value written, for a refusal of the save; empty when nothing was. */
    const std::string& firstWritten() const { return first_; }

  private:
    void set(const std::vector<RegFileValue>& values) {
        if (first_.empty()) first_ = values.front().name;
        setValues(tree_, path_, values);
    }
    RegFileTree& tree_;
    std::string path_;
    std::string first_;
};

class FileRegistryKey final : public RegistryKey {
  public:
    FileRegistryKey(std::shared_ptr<SettingsMemory> memory, std::string path)
        : memory_(std::move(memory)), path_(std::move(path)) {}

    std::string readString(const std::string& name) override {
        const auto snapshot = memory_->current();
        if (!snapshot) throw registry_errors::failedToGet(name);
        return readValue(snapshot->find(path_), name);
    }

    void writeString(const std::string& name, const std::string& text) override {
        write({{name, 1, text}});
    }

    void writeNumber(const std::string& name, std::uint32_t number) override {
        write({numberValue(name, number)});
    }

    void writeStrings(const std::vector<std::pair<std::string, std::string>>& values) override {
        if (!values.empty()) write(stringValues(values));
    }

    void change(const std::function<void(RegistryKey&)>& change) override {
        const auto session = memory_->lockedSession();
        if (!session) throw registry_errors::refused();
        RegFileTree tree = session->tree();
        HeldKey held(tree, path_);
        change(held);
        if (held.firstWritten().empty()) return;
        if (!session->save(std::move(tree)))
            throw registry_errors::failedToSet(held.firstWritten());
        memory_->remember(*session);
    }

  private:
    // The values set in one save of the file.
    void write(const std::vector<RegFileValue>& values) {
        const bool saved = updateTree(*memory_, [&](RegFileTree& tree) {
            setValues(tree, path_, values);
            return Outcome::Changed;
        });
        if (!saved) throw registry_errors::failedToSet(values.front().name);
    }

    std::shared_ptr<SettingsMemory> memory_;
    std::string path_;
};

} // namespace

FileRegistry::FileRegistry(std::string file)
    : memory_(std::make_shared<SettingsMemory>(std::move(file))) {}

FileRegistry::~FileRegistry() = default;

const std::string& FileRegistry::file() const {
    return memory_->file;
}

std::string FileRegistry::busyLock() const {
    return memory_->busyLock;
}

std::unique_ptr<RegistryKey> FileRegistry::openKey(const std::string& path) {
    const auto full = fullPath(path);
    const auto snapshot = full ? memory_->current() : nullptr;
    if (!snapshot) return nullptr;
    if (const RegFileKey* key = snapshot->find(*full))
        return std::make_unique<FileRegistryKey>(memory_, key->path);
    // Made as the registry makes a key on open: saved at once, with every key above it.
    const bool made = updateTree(*memory_, [&](RegFileTree& tree) {
        RegFileIndex index(tree);
        if (index.find(*full)) return Outcome::Unchanged;
        index.create(*full);
        return Outcome::Changed;
    });
    if (!made) return nullptr;
    return std::make_unique<FileRegistryKey>(memory_, *full);
}

std::unique_ptr<RegistryKey> FileRegistry::openExistingKey(const std::string& path) {
    const auto full = fullPath(path);
    if (!full) return nullptr;
    const auto snapshot = memory_->current();
    if (!snapshot) throw registry_errors::refused();
    const RegFileKey* key = snapshot->find(*full);
    if (!key) return nullptr;
    return std::make_unique<FileRegistryKey>(memory_, key->path);
}

bool FileRegistry::deleteValue(const std::string& path, const std::string& name) {
    const auto full = fullPath(path);
    return full && updateTree(*memory_, [&](RegFileTree& tree) {
               RegFileKey* key = RegFileIndex(tree).find(*full);
               RegFileValue* value = key ? findValue(*key, name) : nullptr;
               if (!value) return Outcome::Unchanged;
               key->values.erase(key->values.begin() + (value - key->values.data()));
               return Outcome::Changed;
           });
}

bool FileRegistry::deleteKey(const std::string& path) {
    const auto full = fullPath(path);
    return full && updateTree(*memory_, [&](RegFileTree& tree) {
               RegFileKey* key = RegFileIndex(tree).find(*full);
               if (!key) return Outcome::Unchanged;
               const std::string below = ascii::lower(*full + "\\");
               for (const auto& other : tree)
                   if (ascii::lower(other.path).rfind(below, 0) == 0)
                       return Outcome::Refused; // a key with subkeys stays, as in the registry
               tree.erase(tree.begin() + (key - tree.data()));
               return Outcome::Changed;
           });
}

std::vector<std::string> FileRegistry::subKeyNames(const std::string& path, std::size_t most) {
    const auto full = fullPath(path);
    if (!full) return {};
    const auto snapshot = memory_->current();
    if (!snapshot) throw registry_errors::refused();
    const std::string below = ascii::lower(*full + "\\");
    std::vector<std::string> names;
    for (const RegFileKey& key : snapshot->contents.tree) {
        if (names.size() == most) break;
        const std::string lower = ascii::lower(key.path);
        if (lower.size() > below.size() && lower.compare(0, below.size(), below) == 0 &&
            key.path.find('\\', below.size()) == std::string::npos)
            names.push_back(key.path.substr(below.size()));
    }
    return names;
}

std::string FileRegistry::defaultFile() {
    if (const char* file = std::getenv("TARNWICK_REGISTRY"); file && *file) return file;
    return (user_folders::configHome() / "tarnwick" / "registry.reg").string();
}

void pinSettingsFile() {
    const char* configured = std::getenv("TARNWICK_REGISTRY");
    if (!configured || !*configured || fs::path(configured).is_absolute()) return;
    std::error_code ec;
    const fs::path absolute = fs::absolute(configured, ec);
    if (!ec) ::setenv("TARNWICK_REGISTRY", absolute.lexically_normal().c_str(), 1);
}

std::unique_ptr<Registry> launcherRegistry() {
    return systemRegistry(); // one settings file: Linux has no machine's keys to keep apart
}

std::unique_ptr<Registry> systemRegistry() {
    return std::make_unique<FileRegistry>(FileRegistry::defaultFile());
}

} // namespace core
