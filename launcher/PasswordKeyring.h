#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

/**
 * Passwords the player asked to remember, kept in the desktop's keyring (the Secret Service on
 * Linux, the Credential Manager on Windows), never in Tarnwick's settings. Where no keyring
 * answers, nothing is kept and the caller is told so.
 */
class PasswordKeyring {
  public:
    virtual ~PasswordKeyring() = default;

    /** `available` is false when no keyring answered; `secret` is nullopt when none is kept. */
    using Read = std::function<void(bool available, std::optional<std::string> secret)>;
    /** `kept` is false when no keyring took it. */
    using Written = std::function<void(bool kept)>;

    virtual void read(const std::string& key, Read done) = 0;
    virtual void write(const std::string& key, const std::string& secret, Written done) = 0;
    virtual void remove(const std::string& key) = 0;

    /** This desktop's keyring. */
    static std::unique_ptr<PasswordKeyring> system();
};
