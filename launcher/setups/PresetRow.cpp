#include "PresetRow.h"

#include "LauncherSettings.h"
#include "PasswordKeyring.h"

#include "core/errors.h"
#include "core/servers/hosting.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/control_values.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using ui::named;

PresetRow::PresetRow(LauncherSettings& settings, std::string presetWindow, QWidget& form)
    : QWidget(&form), settings_(settings), presetWindow_(std::move(presetWindow)), form_(form),
      preset(named(new QComboBox(this), "preset")),
      save_preset(named(new QPushButton(QStringLiteral("Save..."), this), "save_preset")),
      delete_preset(named(new QPushButton(QStringLiteral("Delete"), this), "delete_preset")),
      preset_note(
          named(new QLabel(QStringLiteral("Presets keep no password."), this), "preset_note")),
      extra_arguments(named(new QLineEdit(this), "extra_arguments")) {
    auto* label = new QLabel(QStringLiteral("Preset:"), this);
    label->setBuddy(preset);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    row->addWidget(label);
    row->addWidget(preset, 1);
    row->addWidget(save_preset);
    row->addWidget(delete_preset);
    row->addWidget(preset_note);
    preset_note->hide();
    // Arguments of the player's own after Run's, split as the game's command line is.
    auto* extra = new QHBoxLayout;
    rows->addLayout(extra);
    extra->addWidget(
        ui::labelFor(new QLabel(QStringLiteral("Extra arguments:"), this), extra_arguments));
    extra->addWidget(extra_arguments, 1);
    extra_arguments->setPlaceholderText(
        QStringLiteral("Added to the game's command line, such as +set cl_maxfps 125"));
    extra_arguments->setAccessibleName(QStringLiteral("Extra arguments for the game"));
    delete_preset->setAccessibleName(QStringLiteral("Delete the preset"));
    preset->addItem(QString::fromStdString(core::presets::kDefaults));
    delete_preset->setEnabled(false);

    connect(preset, &QComboBox::activated, this,
            [this](int index) { ui::guard([&] { presetSelect(index); }); });
    ui::connectHandler(save_preset, &QPushButton::clicked, this, &PresetRow::save_presetClick);
    ui::connectHandler(delete_preset, &QPushButton::clicked, this, &PresetRow::delete_presetClick);
}

void PresetRow::rememberDefaults(const QStringList& left) {
    // Set before the values are read, because currentValues() skips the controls named here.
    notInPresets_ = left;
    defaults_ = currentValues();
}

void PresetRow::refresh() {
    listPresets(preset->currentText());
}

void PresetRow::keepLastRun() {
    core::presets::save(settings_.registry(), presetWindow_, core::presets::kLastRun,
                        currentValues());
    keepPassword(core::presets::kLastRun);
    refresh();
}

// Text of blanks alone counts as no arguments.
QString PresetRow::extraArguments() const {
    return extra_arguments->text().trimmed();
}

void PresetRow::showPasswordNote(bool shown) {
    preset_note->setVisible(shown);
}

core::presets::Values PresetRow::currentValues() const {
    core::presets::Values values;
    for (QWidget* control : ui::control_values::controls(form_, notInPresets_)) {
        std::string value = ui::fileText(ui::control_values::valueOf(control));
        // A remote console password in the extra arguments goes to the keyring, not the preset.
        if (control == extra_arguments) value = core::servers::extraRconPassword(value).withoutIt;
        values.emplace_back(control->objectName().toStdString(), std::move(value));
    }
    return values;
}

std::string PresetRow::keyringKey(const std::string& presetName) const {
    return "preset/" + presetWindow_ + "/" + presetName + "/rcon_password";
}

void PresetRow::keepPassword(const std::string& presetName) {
    const auto own = core::servers::extraRconPassword(ui::fileText(extraArguments()));
    if (own.password)
        settings_.keyring().write(keyringKey(presetName), *own.password, [](bool) {});
    else
        settings_.keyring().remove(keyringKey(presetName));
}

void PresetRow::givePassword(const std::string& presetName) {
    QPointer<PresetRow> alive(this);
    settings_.keyring().read(keyringKey(presetName),
                             [alive](bool, std::optional<std::string> secret) {
                                 if (!alive || !secret || secret->empty()) return;
                                 alive->addPassword(*secret);
                             });
}

void PresetRow::addPassword(const std::string& password) {
    const QString extra = extra_arguments->text();
    if (core::servers::extraRconPassword(ui::fileText(extra)).password) return;
    const QString word = password.find_first_of(" \t\"") == std::string::npos
                             ? ui::fromFileText(password)
                             : QLatin1Char('"') + ui::fromFileText(password) + QLatin1Char('"');
    extra_arguments->setText((extra.trimmed().isEmpty() ? QString() : extra.trimmed() + ' ') +
                             QStringLiteral("+set rcon_password ") + word);
}

// Index 0 is Defaults and an empty drop-down gives -1, so both fail the first test; Last run is
// told apart by its text.
bool PresetRow::namedPresetChosen() const {
    return preset->currentIndex() >= 1 &&
           preset->currentText() != QString::fromStdString(core::presets::kLastRun);
}

void PresetRow::listPresets(const QString& chosen) {
    using namespace core::presets;
    QStringList entries{QString::fromStdString(kDefaults)};
    core::Registry& store = settings_.registry();
    try {
        if (exists(store, presetWindow_, kLastRun)) entries << QString::fromStdString(kLastRun);
        for (const std::string& name : names(store, presetWindow_))
            entries << ui::fromFileText(name);
    } catch (const core::Error&) {
        // A store that cannot be read offers Defaults alone; saving says why.
    }
    preset->clear();
    preset->addItems(entries);
    // An entry that is gone gives indexOf() -1, which becomes 0, Defaults. Only the drop-down
    // moves; the controls keep their values.
    preset->setCurrentIndex(std::max(0, static_cast<int>(entries.indexOf(chosen))));
    delete_preset->setEnabled(namedPresetChosen());
}

void PresetRow::presetSelect(int index) {
    using namespace core::presets;
    const QString name = preset->itemText(index);
    delete_preset->setEnabled(index >= 1 && name != QString::fromStdString(kLastRun));
    // Defaults comes from memory, not from the store, so it can be chosen even when the store
    // cannot be read.
    if (index <= 0) {
        applyPreset(name, Stored{defaults_, {}});
        return;
    }
    std::vector<std::string> controls;
    for (const auto& value : defaults_)
        controls.push_back(value.first);
    // An empty result means that the preset was removed after the list was built; throwing here
    // leaves the controls untouched.
    const auto stored = read(settings_.registry(), presetWindow_, ui::fileText(name), controls);
    if (!stored) throw core::Error("The preset \"" + ui::fileText(name) + "\" is gone");
    applyPreset(name, *stored);
}

void PresetRow::applyPreset(const QString& name, const core::presets::Stored& stored) {
    QStringList refused;
    for (const std::string& control : stored.unreadable)
        refused << QString::fromStdString(control);
    for (QWidget* control : ui::control_values::controls(form_, notInPresets_)) {
        const std::string key = control->objectName().toStdString();
        const auto initial = std::find_if(defaults_.begin(), defaults_.end(),
                                          [&](const auto& value) { return value.first == key; });
        const auto kept = std::find_if(stored.values.begin(), stored.values.end(),
                                       [&](const auto& value) { return value.first == key; });
        if (kept != stored.values.end() &&
            ui::control_values::setValue(control, ui::fromFileText(kept->second)))
            continue;
        if (kept != stored.values.end()) refused << control->objectName();
        if (initial != defaults_.end())
            ui::control_values::setValue(control, ui::fromFileText(initial->second));
    }
    if (name != QString::fromStdString(core::presets::kDefaults)) givePassword(ui::fileText(name));
    if (!refused.isEmpty())
        ui::Application::instance().showMessage(
            QStringLiteral("The preset \"%1\" holds values that these controls cannot take, so "
                           "they are at their first values: %2.")
                .arg(name, refused.join(QStringLiteral(", "))));
}

void PresetRow::save_presetClick() {
    using namespace core::presets;
    const QString proposed = namedPresetChosen() ? preset->currentText() : QString();
    const auto answer = ui::Application::instance().askText(
        QStringLiteral("Name of the preset (1 to 64 characters):"), proposed);
    if (!answer) return;
    const std::string name = ui::fileText(*answer);
    if (const std::string problem = nameProblem(name); !problem.empty()) throw core::Error(problem);
    if (exists(settings_.registry(), presetWindow_, name) &&
        !ui::Application::instance().askYesNo(
            QStringLiteral("A preset named \"%1\" exists. Replace it?").arg(*answer)))
        return;
    save(settings_.registry(), presetWindow_, name, currentValues());
    keepPassword(name);
    listPresets(*answer);
}

void PresetRow::delete_presetClick() {
    const QString name = preset->currentText();
    if (!namedPresetChosen()) return;
    if (!ui::Application::instance().askYesNo(
            QStringLiteral("Delete the preset \"%1\"?").arg(name)))
        return;
    if (!core::presets::remove(settings_.registry(), presetWindow_, ui::fileText(name)))
        throw core::Error(core::store::refusalMessage(settings_.registry()));
    settings_.keyring().remove(keyringKey(ui::fileText(name)));
    listPresets(QString::fromStdString(core::presets::kDefaults)); // the controls keep their values
}
