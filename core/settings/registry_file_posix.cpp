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

/**
 * The settings file opened with full access for one operation: the lock, the tree as read, and
 * the file's state when read (so a file changed behind the lock is read again before a save).
 */
class Session final {
  public:
    /** nullptr when the store refuses: no lock, not writable, not regular, or not parsable. */
    static std::unique_ptr<Session> open(const std::string& file, LockWait wait) {
        // Saving where a chain of links ends keeps a linked settings file linked.
        const fs::path target = followLinks(file);
        // A device, a FIFO or a huge file is refused before anything is made beside it.
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0 &&
            (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize))
            return nullptr;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        auto session = std::unique_ptr<Session>(new Session(target, wait));
        if (!session->lock_.held() || !session->writable() || !session->load()) return nullptr;
        return session;
    }

    RegFileTree& tree() { return tree_; }

    /** Reads the file again when it changed since it was read; false when it cannot be read. */
    bool refresh() {
        struct stat now {};
        if (::lstat(target_.c_str(), &now) != 0) return errno == ENOENT && !exists_;
        return exists_ && sameState(now, state_) ? true : writable() && load();
    }

    /** Saves the tree whole through a temporary file, the owner's alone: its owner's
     *  permission bits are kept, nobody else's (it may name secrets of the player's). */
    bool save(const RegFileTree& tree) {
        const fs::path temporary = fs::path(target_) += ".tmp";
        const std::string text = formatRegFile(tree);
        if (text.size() > static_cast<std::size_t>(kMaxFileSize)) return false; // unreadable
        ::unlink(temporary.c_str());
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        bool ok = !exists_ || (keepOwner(fd) && ::fchmod(fd, state_.st_mode & 07700) == 0);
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
        state_ = saved;
        exists_ = true;
        return true;
    }

  private:
    // The new file goes to the old one's owner (root saving a user's file must not take it
    // over); a file that cannot be given back is not replaced.
    bool keepOwner(int fd) const {
        if (::fchown(fd, state_.st_uid, state_.st_gid) != 0) {
            [[maybe_unused]] const int owner = ::fchown(fd, state_.st_uid, static_cast<gid_t>(-1));
        }
        struct stat made {};
        return ::fstat(fd, &made) == 0 && made.st_uid == state_.st_uid;
    }

    Session(fs::path target, LockWait wait) : target_(std::move(target)), lock_(target_, wait) {}

    // Writable as the registry's full access demands: the folder takes a new file, and an
    // existing settings file is a regular file with a write permission bit that we may use.
    bool writable() {
        const fs::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
        if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
        struct stat st {};
        if (::lstat(target_.c_str(), &st) != 0) return errno == ENOENT;
        return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
               ::access(target_.c_str(), W_OK) == 0;
    }

    bool load() {
        const int fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            exists_ = false;
            tree_.clear();
            return errno == ENOENT;
        }
        std::string text;
        bool ok =
            ::fstat(fd, &state_) == 0 && S_ISREG(state_.st_mode) && state_.st_size <= kMaxFileSize;
        char buffer[65536];
        for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            ok = (n > 0 || errno == EINTR) && text.size() <= static_cast<std::size_t>(kMaxFileSize);
            if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        auto parsed = ok ? parseRegFile(text) : std::nullopt;
        if (!parsed) return false;
        tree_ = std::move(*parsed);
        exists_ = true;
        return true;
    }

    fs::path target_;
    FileLock lock_;
    bool exists_ = false;
    struct stat state_ {};
    RegFileTree tree_;
};

enum class Outcome { Unchanged, Changed, Refused };

// One locked read-change-save; false when the store refuses or the save fails.
template <typename Change>
bool updateTree(const std::string& file, LockWait wait, Change&& change) {
    const auto session = Session::open(file, wait);
    if (!session) return false;
    RegFileTree tree = session->tree();
    switch (change(tree)) {
    case Outcome::Unchanged:
        return true;
    case Outcome::Changed:
        return session->save(tree);
    case Outcome::Refused:
        return false;
    }
    return false;
}

class FileRegistryKey final : public RegistryKey {
  public:
    FileRegistryKey(std::unique_ptr<Session> session, std::string path)
        : session_(std::move(session)), path_(std::move(path)) {}

    std::string readString(const std::string& name) override {
        RegFileKey* key = RegFileIndex(session_->tree()).find(path_);
        RegFileValue* value = key ? findValue(*key, name) : nullptr;
        if (!value || value->data.empty()) return {};
        if (value->type != 1 && value->type != 2) throw registry_errors::invalidDataType(name);
        return value->data.substr(0, value->data.find('\0'));
    }

    void writeString(const std::string& name, const std::string& text) override {
        write(name, 1, text);
    }

    void writeNumber(const std::string& name, std::uint32_t number) override {
        std::string bytes;
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
        write({{name, 4, bytes}});
    }

    void writeStrings(const std::vector<std::pair<std::string, std::string>>& values) override {
        std::vector<RegFileValue> written;
        for (const auto& [name, text] : values)
            written.push_back({name, 1, text});
        if (!written.empty()) write(written);
    }

  private:
    void write(const std::string& name, unsigned type, const std::string& data) {
        write({{name, type, data}});
    }
    // The values set in one save of the file.
    void write(const std::vector<RegFileValue>& values) {
        const std::string& first = values.front().name;
        if (!session_->refresh()) throw registry_errors::failedToSet(first);
        RegFileTree tree = session_->tree();
        RegFileKey& key = RegFileIndex(tree).create(path_);
        for (const RegFileValue& set : values) {
            if (RegFileValue* value = findValue(key, set.name))
                *value = {value->name, set.type, set.data};
            else
                key.values.push_back(set);
        }
        if (!session_->save(tree)) throw registry_errors::failedToSet(first);
        session_->tree() = std::move(tree);
    }

    std::unique_ptr<Session> session_;
    std::string path_;
};

} // namespace

std::unique_ptr<RegistryKey> FileRegistry::openKey(const std::string& path) {
    const auto full = fullPath(path);
    auto session = full ? Session::open(file_, LockWait{busyLock_}) : nullptr;
    if (!session) return nullptr;
    RegFileIndex index(session->tree());
    if (RegFileKey* key = index.find(*full))
        return std::make_unique<FileRegistryKey>(std::move(session), key->path);
    RegFileTree tree = session->tree();
    RegFileIndex(tree).create(*full);
    if (!session->save(tree)) return nullptr;
    session->tree() = std::move(tree);
    return std::make_unique<FileRegistryKey>(std::move(session), *full);
}

std::unique_ptr<RegistryKey> FileRegistry::openExistingKey(const std::string& path) {
    const auto full = fullPath(path);
    if (!full) return nullptr;
    auto session = Session::open(file_, LockWait{busyLock_});
    if (!session) throw registry_errors::refused();
    RegFileKey* key = RegFileIndex(session->tree()).find(*full);
    if (!key) return nullptr;
    std::string found = key->path;
    return std::make_unique<FileRegistryKey>(std::move(session), std::move(found));
}

bool FileRegistry::deleteValue(const std::string& path, const std::string& name) {
    const auto full = fullPath(path);
    return full && updateTree(file_, LockWait{busyLock_}, [&](RegFileTree& tree) {
               RegFileKey* key = RegFileIndex(tree).find(*full);
               RegFileValue* value = key ? findValue(*key, name) : nullptr;
               if (!value) return Outcome::Unchanged;
               key->values.erase(key->values.begin() + (value - key->values.data()));
               return Outcome::Changed;
           });
}

bool FileRegistry::deleteKey(const std::string& path) {
    const auto full = fullPath(path);
    return full && updateTree(file_, LockWait{busyLock_}, [&](RegFileTree& tree) {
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
    const auto session = Session::open(file_, LockWait{busyLock_});
    if (!session) throw registry_errors::refused();
    const std::string below = ascii::lower(*full + "\\");
    std::vector<std::string> names;
    for (const RegFileKey& key : session->tree()) {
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
