#pragma once

#include "core/settings/presets.h"

#include <QStringList>
#include <QWidget>

#include <string>

class LauncherSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * A setup window's preset row: the drop-down of presets (Defaults, Last run, the named ones)
 * with Save... and Delete, the note that presets keep no password, and the player's extra
 * arguments. A preset keeps the values of the window's controls and sets them again.
 */
class PresetRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PresetRow)
  public:
    /** The row of `form`, whose presets the store names `presetWindow` (its unit's name). */
    PresetRow(LauncherSettings& settings, std::string presetWindow, QWidget& form);

    /**
     * Remembers the controls as they stand as the window's Defaults, once its constructor has
     * built them; `left` names controls that presets do not keep (folders, secrets).
     */
    void rememberDefaults(const QStringList& left);
    /** Lists the presets again, the chosen one still chosen. */
    void refresh();
    /** Keeps the controls as "Last run"; a store that refuses throws. */
    void keepLastRun();
    /** The player's own arguments, added after Run's; empty when none. */
    QString extraArguments() const;
    /** Shows the note that presets keep no password, while one is set. */
    void showPasswordNote(bool shown);

    /** Sets the controls to the chosen preset's values; writes and starts nothing. */
    void presetSelect(int index);
    /** Keeps the controls as a named preset, asking for its name. */
    void save_presetClick();
    /** Removes the chosen named preset, after asking. */
    void delete_presetClick();

  private:
    core::presets::Values currentValues() const;
    /** Fills the drop-down: Defaults, Last run (once there was one), the named presets. */
    void listPresets(const QString& chosen);
    /** Sets every kept control from `values`, the rest and what cannot be taken to Defaults. */
    void applyPreset(const QString& name, const core::presets::Stored& stored);
    /** The keyring's key of a preset's remote console password from the extra arguments. */
    std::string keyringKey(const std::string& presetName) const;
    /** Keeps the extra arguments' remote console password for the preset (none: forgets it). */
    void keepPassword(const std::string& presetName);
    /** Gives the extra arguments the preset's password back, once the keyring answers. */
    void givePassword(const std::string& presetName);
    void addPassword(const std::string& password);
    /** Whether the chosen entry is a named preset, which can be replaced and deleted. */
    bool namedPresetChosen() const;

    LauncherSettings& settings_;
    std::string presetWindow_;
    QWidget& form_;
    QStringList notInPresets_;
    core::presets::Values defaults_;
    QComboBox* preset;
    QPushButton* save_preset;
    QPushButton* delete_preset;
    QLabel* preset_note;
    QLineEdit* extra_arguments;
};
