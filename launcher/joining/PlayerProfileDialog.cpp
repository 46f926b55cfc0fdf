/*
 * Lets the player edit the profile that joins use, and hands it back to the settings only when OK
 * is accepted. The static edit builds the dialog, runs it modally and saves what profile() reads
 * from the controls. The constructor fills the controls and starts a task that reads the
 * installation's skins; its callback, listSkins, then replaces the temporary entries of the skin
 * box. Until that happens the skin passed in counts as the choice, so OK works before the list
 * arrives. A change of the name and a press of OK run the same check, whose text appears under the
 * fields.
 */
#include "joining/PlayerProfileDialog.h"

#include "LauncherSettings.h"

#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/quake2/installation.h"
#include "core/quake2/pcx.h"
#include "core/quake2/player_skins.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/background.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>

namespace servers = core::servers;
using ui::named;

namespace {

// Marks an unset field in all four controls: the name's placeholder, the first entry of the skin
// and hand boxes, and the rate's special value.
const QString kGamesOwn = QStringLiteral("The game's own");
constexpr int kIconSide = 32;

// The icon's picture, transparent where the game's is.
QImage iconImage(const core::skins::PlayerSkin& skin) {
    // A skin without an icon, an icon that cannot be read and one that does not decode all give a
    // null image, which listSkins shows as a blank.
    if (!skin.icon) return {};
    const auto bytes = core::skins::readIcon(*skin.icon);
    const auto picture = bytes ? core::pcx::decode(*bytes) : std::nullopt;
    if (!picture) return {};
    QImage image(picture->width, picture->height, QImage::Format_ARGB32);
    // The source rows are packed one after another. The offset counts pixels and the length counts
    // bytes: at a width of 32, row 2 starts at pixel 64 and 128 bytes are copied.
    for (int y = 0; y < picture->height; ++y)
        std::memcpy(image.scanLine(y), picture->pixels.data() + std::size_t(y) * picture->width,
                    std::size_t(picture->width) * 4);
    // The longer side becomes 32 and the other follows: a 64 by 32 picture ends up 32 by 16.
    return image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The installation whose skins are offered: the Quake 2 folder as its engine plays baseq2.
std::optional<core::quake2::Installation> skinsInstallation(LauncherSettings& settings) {
    QString quake2;
    settings.readDirectory(core::store::kQuake2Key, core::store::kDirectoryValue, quake2);
    // With no folder set the dialog still opens; its skin box then offers the game's own and the
    // skin already kept.
    if (quake2.isEmpty()) return std::nullopt;
    return core::quake2::Installation{ui::pathText(quake2), settings.engineFor(quake2)};
}

} // namespace

void PlayerProfileDialog::edit(LauncherSettings& settings) {
    PlayerProfileDialog dialog(settings.playerProfile(), skinsInstallation(settings),
                               ui::Application::instance().boxOwner());
    // exec() gives Accepted only after accept() has let the profile through, so what is saved
    // below has passed the check. Cancel leaves the settings untouched.
    if (dialog.exec() != QDialog::Accepted) return;
    settings.savePlayerProfile(dialog.profile());
}

PlayerProfileDialog::PlayerProfileDialog(const servers::PlayerProfile& profile,
                                         std::optional<core::quake2::Installation> installation,
                                         QWidget* owner)
    : QDialog(owner), keptSkin_(profile.skin),
      player_name(named(new QLineEdit(ui::fromPlainText(profile.name), this), "player_name")),
      player_skin(named(new QComboBox(this), "player_skin")),
      player_hand(named(new QComboBox(this), "player_hand")),
      player_rate(named(new QSpinBox(this), "player_rate")),
      profile_problem(named(new QLabel(this), "profile_problem")) {
    setWindowTitle(QStringLiteral("Player"));
    player_name->setPlaceholderText(kGamesOwn);
    player_skin->setIconSize({kIconSide, kIconSide});
    player_skin->setMinimumContentsLength(18);
    // The text is what the player sees, the data is the skin's name. This entry shows the kept
    // skin while the box is disabled; listSkins clears it together with the line below.
    player_skin->addItem(keptSkin_.empty() ? kGamesOwn : ui::fromPlainText(keptSkin_),
                         ui::fromPlainText(keptSkin_));
    player_skin->addItem(QStringLiteral("Reading the installation's skins..."));
    player_skin->setEnabled(false);
    player_hand->addItems(
        {kGamesOwn, QStringLiteral("Right"), QStringLiteral("Left"), QStringLiteral("Centre")});
    // Index 0 is unset, so a stored hand moves up by one: hand 1 selects index 2, "Left".
    // profile() takes the one off again.
    player_hand->setCurrentIndex(profile.hand ? *profile.hand + 1 : 0);
    player_rate->setRange(servers::kLeastRate - 1, servers::kMostRate);
    player_rate->setSpecialValueText(kGamesOwn); // the least, one below any rate taken
    player_rate->setSingleStep(500);
    // An unset rate goes to the minimum, which shows as the special text and which profile() reads
    // back as unset.
    player_rate->setValue(profile.rate.value_or(player_rate->minimum()));
    player_rate->setToolTip(QStringLiteral("Bytes a second the server may send: 25000 for a "
                                           "fast line, 2500 for a modem"));
    profile_problem->setWordWrap(true);
    profile_problem->setTextFormat(Qt::PlainText);
    profile_problem->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), player_name);
    form->addRow(QStringLiteral("&Model and skin:"), player_skin);
    form->addRow(QStringLiteral("&Hand:"), player_hand);
    form->addRow(QStringLiteral("&Rate:"), player_rate);
    note_ = new QLabel(QStringLiteral("Every server joined from the Servers window plays "
                                      "with these; what is left as the game's own stays "
                                      "as its configuration has it."),
                       this);
    note_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    // The explanation of a refusal grows the dialog; it never takes the fields' room.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->addLayout(form);
    column->addWidget(note_);
    column->addWidget(profile_problem);
    column->addStretch();
    column->addWidget(buttons);
    // Must come before the note is measured: holdWrappedHeight works from the minimum width and
    // from the margins of the layout set above.
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 52);
    holdWrappedHeight(*note_);
    connect(player_name, &QLineEdit::textChanged, this, &PlayerProfileDialog::showProblem);

    // The task owns the installation it was given and touches no member or widget. Only the
    // callback fills the box, and a missing result is listed as no skins.
    ui::runThenCallback(
        this,
        [installation = std::move(installation)] {
            Skins skins;
            if (!installation) return skins;
            for (const auto& skin : core::quake2::skins(*installation))
                skins.emplace_back(skin.name(), iconImage(skin));
            return skins;
        },
        [this](const std::optional<Skins>& skins) { listSkins(skins.value_or(Skins{})); });
}

void PlayerProfileDialog::listSkins(const Skins& skins) {
    // Read before the box is cleared, since after a first listing profile() takes the skin from
    // the box itself.
    const std::string chosen = profile().skin;
    // A skin without an icon gets a blank one: the names stand in one column.
    QPixmap blank(kIconSide, kIconSide);
    blank.fill(Qt::transparent);
    player_skin->clear();
    player_skin->addItem(blank, kGamesOwn, QString());
    for (const auto& [name, icon] : skins)
        player_skin->addItem(icon.isNull() ? blank : QPixmap::fromImage(icon),
                             ui::fromPlainText(name), ui::fromPlainText(name));
    // The search goes by the entries' data, not by their visible text. A skin that is not found is
    // appended and selected, so opening the dialog and pressing OK does not change it: as the
    // fifth entry it gets index 4.
    int index = player_skin->findData(ui::fromPlainText(chosen));
    if (index < 0) { // kept, but not in this installation (the game may still have it)
        player_skin->addItem(blank, ui::fromPlainText(chosen), ui::fromPlainText(chosen));
        index = player_skin->count() - 1;
    }
    player_skin->setCurrentIndex(index);
    player_skin->setEnabled(true);
    // Set last: from here on profile() trusts the box, which must be filled and have the right
    // entry selected by then.
    skinsListed_ = true;
}

servers::PlayerProfile PlayerProfileDialog::profile() const {
    servers::PlayerProfile typed;
    typed.name = ui::fileText(player_name->text());
    // Before the list is there the box holds only temporary entries, so the kept skin is returned
    // in place of its data.
    typed.skin = skinsListed_ ? ui::fileText(player_skin->currentData().toString()) : keptSkin_;
    if (player_hand->currentIndex() > 0) typed.hand = player_hand->currentIndex() - 1;
    // The minimum lies one below the least rate a server profile takes, so it can mean "unset"
    // without hiding a real rate.
    if (player_rate->value() != player_rate->minimum()) typed.rate = player_rate->value();
    return typed;
}

QString PlayerProfileDialog::problem() const {
    // The name as typed, in UTF-8: a letter outside ASCII is refused, never turned into "?".
    if (std::string problem =
            servers::playerNameProblem(player_name->text().toUtf8().toStdString());
        !problem.empty())
        return QString::fromStdString(problem);
    return QString::fromStdString(servers::profileProblem(profile()));
}

void PlayerProfileDialog::holdWrappedHeight(QLabel& label) const {
    // A wrapped text's height at the dialog's narrowest is its least: the layout then grows
    // the dialog for it rather than take the fields' height at a narrow width.
    const QMargins margins = layout()->contentsMargins();
    // With a minimum width of 400 and side margins of 9 each, the text is measured at 382. An
    // empty text gets 0, so an earlier problem leaves no gap behind.
    label.setMinimumHeight(
        label.text().isEmpty()
            ? 0
            : label.heightForWidth(minimumWidth() - margins.left() - margins.right()));
}

void PlayerProfileDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Measured again as shown: the style and font are the platform's only now.
    holdWrappedHeight(*note_);
    holdWrappedHeight(*profile_problem);
}

// accept() reads the label's text to learn the outcome, so the text is set even when it is empty
// and the label gets hidden.
void PlayerProfileDialog::showProblem() {
    QString text = problem();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    profile_problem->setText(text);
    holdWrappedHeight(*profile_problem);
    profile_problem->setVisible(!text.isEmpty());
}

void PlayerProfileDialog::accept() {
    // Checked anew because only changes of the name trigger the check while typing; skin, hand and
    // rate are looked at here. The OK button reaches this override since QDialog::accept is
    // virtual.
    showProblem();
    if (!profile_problem->text().isEmpty()) {
        player_name->setFocus();
        return; // nothing kept while the game could not take it
    }
    QDialog::accept();
}
