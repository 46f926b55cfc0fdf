// The launcher's store for a user who may not write the machine's keys: the user's own keys
// over the machine's, as Windows programs keep per-user settings beside an installer's.
#include "registry.h"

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

  private:
    std::unique_ptr<RegistryKey> user_;
    Registry& machine_;
    std::string path_;
};

class LayeredRegistry final : public Registry {
  public:
    LayeredRegistry(std::unique_ptr<Registry> user, std::unique_ptr<Registry> machine)
        : user_(std::move(user)), machine_(std::move(machine)) {}

    std::unique_ptr<RegistryKey> openKey(const std::string& path) override {
        if (auto user = user_->openKey(path))
            return std::make_unique<LayeredKey>(std::move(user), *machine_, path);
        return machine_->openKey(path); // refused there too: the store refuses
    }

    std::unique_ptr<RegistryKey> openExistingKey(const std::string& path) override {
        if (auto user = user_->openExistingKey(path))
            return std::make_unique<LayeredKey>(std::move(user), *machine_, path);
        return machine_->openExistingKey(path);
    }

    bool deleteValue(const std::string& path, const std::string& name) override {
        return user_->deleteValue(path, name);
    }

    bool deleteKey(const std::string& path) override { return user_->deleteKey(path); }

  private:
    std::unique_ptr<Registry> user_;
    std::unique_ptr<Registry> machine_;
};

} // namespace

std::unique_ptr<Registry> layeredRegistry(std::unique_ptr<Registry> user,
                                          std::unique_ptr<Registry> machine) {
    return std::make_unique<LayeredRegistry>(std::move(user), std::move(machine));
}

} // namespace core
