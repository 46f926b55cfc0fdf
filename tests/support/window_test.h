#pragma once

#include "support/temp_dir.h"
#include "ui/application.h"

#include "core/registry_file.h"
#include "core/settings_store.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace testing_support {

/**
 * A window test's world: its own folder, settings file and data folder, an application object whose
 * boxes are recorded instead of shown, and the process's current directory put back after.
 */
class WindowTest : public testing::Test {
  protected:
    explicit WindowTest(const QString& title)
        : registryEnv_("TARNWICK_REGISTRY", (dir_ / "config" / "registry.reg").string()),
          dataEnv_("XDG_DATA_HOME", (dir_ / "data").string()), app_(title),
          cwd_(QDir::currentPath()) {
        app_.setBoxRecorder([this](ui::BoxKind kind, const QString& caption, const QString& text) {
            if (kind == ui::BoxKind::Launch)
                launchFailures_ << caption + ": " + text;
            else
                (kind == ui::BoxKind::Error ? errors_ : messages_) << text;
        });
    }
    ~WindowTest() override { QDir::setCurrent(cwd_); }

    std::string registryFile() const { return (dir_ / "config" / "registry.reg").string(); }

    void storeDirectory(const std::string& key, const fs::path& folder) {
        core::FileRegistry store(registryFile());
        ASSERT_TRUE(core::store::writeDirectory(store, key, folder.string()));
    }
    std::optional<std::string> storedDirectory(const std::string& key) {
        core::FileRegistry store(registryFile());
        return core::store::readDirectory(store, key, "Directory");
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

    TempDir dir_;
    ScopedEnv registryEnv_;
    ScopedEnv dataEnv_; ///< where menu entries go
    ui::Application app_;
    QStringList messages_;
    QStringList errors_;
    QStringList launchFailures_; ///< "<caption>: <text>" of each failed start's box

  private:
    QString cwd_;
};

} // namespace testing_support
