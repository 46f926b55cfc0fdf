#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

/** A fresh folder below the system's temporary folder, removed with its content at the end. */
class TempDir {
  public:
    TempDir() {
        std::random_device random;
        for (;;) {
            path_ = fs::temp_directory_path() / ("tarnwick-test-" + std::to_string(random()));
            if (fs::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
#ifdef _WIN32
        removeTree(path_);
#else
        fs::remove_all(path_, ec);
#endif
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const {
        return path_;
    }
    std::string str() const {
        return path_.string();
    }
    fs::path operator/(const std::string& name) const {
        return path_ / name;
    }

  private:
#ifdef _WIN32
    // A program the test started may still be writing into the folder, and Windows keeps a
    // file that is open, or being deleted, in its folder's listing for a while: the library's
    // remove_all can spin on such a file. This tries for a second and leaves what stays.
    static void removeTree(const fs::path& folder) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (removeOnce(folder)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    static bool removeOnce(const fs::path& folder) {
        std::error_code ec;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        for (const fs::path& entry : entries) {
            std::error_code kind;
            if (fs::is_directory(fs::symlink_status(entry, kind)))
                removeOnce(entry);
            else
                fs::remove(entry, kind);
        }
        return fs::remove(folder, ec) || !fs::exists(folder, ec);
    }
#endif
    fs::path path_;
};

inline void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/** Lines of a text file, without their line breaks. */
inline std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/** Waits for a file that another process writes; false after ten seconds. */
inline bool waitForFile(const fs::path& file) {
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/** Sets an environment variable for one test and restores it afterwards. */
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        set(value);
    }
    ~ScopedEnv() {
        if (old_)
            set(*old_);
        else
            unset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const std::string& value) {
#ifdef _WIN32
        _putenv_s(name_.c_str(), value.c_str());
#else
        setenv(name_.c_str(), value.c_str(), 1);
#endif
    }
    void unset() {
#ifdef _WIN32
        _putenv_s(name_.c_str(), "");
#else
        unsetenv(name_.c_str());
#endif
    }
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace testing_support
