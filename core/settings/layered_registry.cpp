// The launcher's store for a user who may not write the machine's keys: the user's own keys
// over the machine's, as Windows programs keep per-user settings beside an installer's.
#include "core/settings/registry.h"

namespace core {

namespace {

class LayeredKey final : public RegistryKey {
  public:
    LayeredKey(std::unique_ptr<RegistryKey> user, Registry& machine, std::string path)
        : user_(std::move(user)), machine_(machine), path_(std::move(path)) {}

    std::string readString(const std::string& name) override {
        std::string value = user_->readString(name);
        if (!value.empty()) return value;
        std::unique_ptr<RegistryKey> machine;
        try {
            machine = machine_.openExistingKey(path_);
        } catch (const Error&) {
            return {}; // the machine's keys cannot be read: nothing stored there
        }
        return machine ? machine->readString(name) : std::string();
    }

    void writeString(const std::string& name, const std::string& value) override {
        user_->writeString(name, value);
    }

    void writeNumber(const std::string& name, std::uint32_t value) override {
        user_->writeNumber(name, value);
    }

    void writeStrings(const std::vector<std::pair<std::string, std::string>>& values) override {
        user_->writeStrings(values);
    }

  private:
    std::unique_ptr<RegistryKey> user_;
    Registry& machine_;
    std::string path_;
};

// The machine's key as a user reads it when the user's own key refuses: read, never written.
class MachineKey final : public RegistryKey {
  public:
    explicit MachineKey(std::unique_ptr<RegistryKey> key) : key_(std::move(key)) {}
    std::string readString(const std::string& name) override { return key_->readString(name); }
    void writeString(const std::string& name, const std::string&) override {
        throw registry_errors::failedToSet(name);
    }
    void writeNumber(const std::string& name, std::uint32_t) override {
        throw registry_errors::failedToSet(name);
    }

  private:
    std::unique_ptr<RegistryKey> key_;
};

class LayeredRegistry final : public Registry {
  public:
    LayeredRegistry(std::unique_ptr<Registry> user, std::unique_ptr<Registry> machine)
        : user_(std::move(user)), machine_(std::move(machine)) {}

    std::unique_ptr<RegistryKey> openKey(const std::string& path) override {
        if (auto user = user_->openKey(path))
            return std::make_unique<LayeredKey>(std::move(user), *machine_, path);
        try {
            return machineKey(path); // the user's key refuses: read the machine's, if it is there
        } catch (const Error&) {
            return nullptr; // refused there too: the store refuses
        }
    }

    std::unique_ptr<RegistryKey> openExistingKey(const std::string& path) override {
        std::unique_ptr<RegistryKey> user;
        try {
            user = user_->openExistingKey(path);
        } catch (const Error&) {
            return machineKey(path); // a user key that cannot be read, as one that is missing
        }
        if (user) return std::make_unique<LayeredKey>(std::move(user), *machine_, path);
        return machineKey(path);
    }

    bool deleteValue(const std::string& path, const std::string& name) override {
        return user_->deleteValue(path, name);
    }

    bool deleteKey(const std::string& path) override { return user_->deleteKey(path); }

    // The user's own subkeys: what is listed is what the user may change and remove.
    std::vector<std::string> subKeyNames(const std::string& path, std::size_t most) override {
        return user_->subKeyNames(path, most);
    }

  private:
    // The machine's key for reading only: every write goes to the user's keys or fails.
    std::unique_ptr<RegistryKey> machineKey(const std::string& path) {
        auto machine = machine_->openExistingKey(path);
        return machine ? std::make_unique<MachineKey>(std::move(machine)) : nullptr;
    }

    std::unique_ptr<Registry> user_;
    std::unique_ptr<Registry> machine_;
};

} // namespace

std::unique_ptr<Registry> layeredRegistry(std::unique_ptr<Registry> user,
                                          std::unique_ptr<Registry> machine) {
    return std::make_unique<LayeredRegistry>(std::move(user), std::move(machine));
}

} // namespace core
