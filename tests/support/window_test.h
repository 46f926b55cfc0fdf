#pragma once

#include "support/qt_print.h"
#include "support/temp_dir.h"
#include "support/test_store.h"
#include "ui/application.h"

#include "core/quake2/system_places.h"
#include "core/settings/registry.h"
#include "core/settings/settings_store.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace testing_support {

/**
 * A window test's world: its own folder, settings file and data folder, an application object whose
 * boxes are recorded instead of shown, and the process's current directory put back after. On
 * Windows the settings are the real registry's, with Tarnwick's keys removed before and after.
 */
class WindowTest : public testing::Test {
  protected:
    explicit WindowTest(const QString& title)
        : registryEnv_("TARNWICK_REGISTRY", (dir_ / "config" / "registry.reg").string()),
          dataEnv_("XDG_DATA_HOME", (dir_ / "data").string()),
          homeEnv_("HOME", (dir_ / "home").string()), app_(title), cwd_(QDir::currentPath()) {
        // The machine's own engines and data never reach a window test; a test gives its own.
        core::system_places::replace(core::system_places::Places{});
        app_.setBoxRecorder([this](ui::BoxKind kind, const QString& caption, const QString& text) {
            if (kind == ui::BoxKind::Launch)
                launchFailures_ << caption + ": " + text;
            else
                (kind == ui::BoxKind::Error ? errors_ : messages_) << text;
        });
    }
    ~WindowTest() override {
        QDir::setCurrent(cwd_);
        core::system_places::replace(std::nullopt);
    }

    std::string registryFile() const { return (dir_ / "config" / "registry.reg").string(); }

    /**
     * Makes the settings store refuse every key from now on. On POSIX its file's folder is a
     * file; on Windows the windows get a registry that refuses, as one the user may not open
     * (Wine grants every access to its registry, so the refusal has to be the test's own).
     */
    void refuseStore() {
        writeBytes(dir_ / "blocker", "a file where the settings folder should be");
        blocked_ = std::make_unique<ScopedEnv>("TARNWICK_REGISTRY",
                                               (dir_ / "blocker" / "registry.reg").string());
#ifdef _WIN32
        refused_ = true;
#endif
    }
    /** The store for the windows under test: `usual`, unless refuseStore() was called. */
    std::unique_ptr<core::Registry> store(std::unique_ptr<core::Registry> usual) const {
#ifdef _WIN32
        if (refused_) return std::make_unique<RefusingRegistry>();
#endif
        return usual;
    }
    /** The launcher's store seen directly: on Windows the user's keys, where it writes. */
    StoreView launcherStore() const {
        return storeView(StoreView::Root::User);
    }
    /** The installer's store seen directly: on Windows the machine's keys. */
    StoreView installerStore() const {
        return storeView(StoreView::Root::Machine);
    }
    /** Whether anything at all was written to the store. */
    bool storeWritten() const {
#ifdef _WIN32
        return launcherStore().keyExists("SOFTWARE\\TARNWICK") ||
               installerStore().keyExists("SOFTWARE\\TARNWICK") ||
               installerStore().keyExists(core::store::kUninstallKey);
#else
        return fs::exists(registryFile());
#endif
    }

    /** Stores and reads folders where the launcher does. */
    void storeDirectory(const std::string& key, const fs::path& folder) {
        ASSERT_TRUE(core::store::writeDirectory(*core::launcherRegistry(), key, folder.string()));
    }
    std::optional<std::string> storedDirectory(const std::string& key) {
        return core::store::readDirectory(*core::launcherRegistry(), key, "Directory");
    }

    template <typename T> static T* child(const QWidget& window, const char* name) {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no " << name;
        return found;
    }
    static void click(const QWidget& window, const char* name) {
        if (auto* button = child<QAbstractButton>(window, name)) button->click();
    }
    static void trigger(const QWidget& window, const char* name) {
        if (auto* action = child<QAction>(window, name)) action->trigger();
    }

#ifdef _WIN32
    ClearedTarnwickKeys clearedKeys_;
#endif
    TempDir dir_;
    ScopedEnv registryEnv_;
    ScopedEnv dataEnv_; ///< where menu entries go
    ScopedEnv homeEnv_; ///< the engines' homes (~/.yq2...) are the test's own
    ui::Application app_;
    QStringList messages_;
    QStringList errors_;
    QStringList launchFailures_; ///< "<caption>: <text>" of each failed start's box

  private:
    // The keys below `root` on Windows; the one settings file elsewhere.
    StoreView storeView([[maybe_unused]] StoreView::Root root) const {
#ifdef _WIN32
        return StoreView(root);
#else
        return StoreView(registryFile());
#endif
    }

    QString cwd_;
    std::unique_ptr<ScopedEnv> blocked_;
#ifdef _WIN32
    bool refused_ = false;
#endif
};

} // namespace testing_support
