/*
 * Keeps secrets in a map the test owns and calls `done` before read() or write() returns. The map
 * must outlive the keyring, and its content remains for a second one.
 */
#pragma once

#include "PasswordKeyring.h"

#include <map>
#include <string>

/** A keyring in memory; `available` false answers as a desktop without one. */
class MemoryKeyring final : public PasswordKeyring {
  public:
    explicit MemoryKeyring(std::map<std::string, std::string>& kept, bool available = true)
        : kept_(kept), available_(available) {}
    void read(const std::string& key, Read done) override {
        const auto found = kept_.find(key);
        done(available_,
             available_ && found != kept_.end() ? std::optional(found->second) : std::nullopt);
    }
    void write(const std::string& key, const std::string& secret, Written done) override {
        /* Without a keyring the map stays untouched and `done` gets false. */
        if (available_) kept_[key] = secret;
        done(available_);
    }
    void remove(const std::string& key) override { kept_.erase(key); }

  private:
    std::map<std::string, std::string>& kept_;
    bool available_;
};
