/*
 * Offers a choice of game and a ping limit, and emits changed() when either control changes. The
 * game drop-down starts with a fixed first row for every game and grows through offerGame(), which
 * keeps the names after it sorted. The controls hold the whole state: game() and maxPing() read
 * them at each call.
 */
#include "browser/GameAndPingFilter.h"

#include "core/servers/servers_view.h"
#include "ui/controls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

using ui::named;

GameAndPingFilter::GameAndPingFilter(QWidget* parent)
    : QWidget(parent), game_filter(named(new QComboBox(this), "game_filter")),
      max_ping(named(new QLineEdit(this), "max_ping")) {
    // The empty item data stands for every game; game() returns this data, not the caption.
    game_filter->addItem(QStringLiteral("All games"), QString());
    game_filter->setAccessibleName(QStringLiteral("Game the servers play"));
    game_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    max_ping->setValidator(new QIntValidator(1, core::servers::kLargestMaxPing, max_ping));
    max_ping->setPlaceholderText(QStringLiteral("any"));
    max_ping->setAccessibleName(QStringLiteral("Highest ping shown, in milliseconds"));
    max_ping->setFixedWidth(max_ping->fontMetrics().horizontalAdvance(QStringLiteral("99999")) +
                            16);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(ui::labelFor(new QLabel(QStringLiteral("Game:"), this), game_filter));
    row->addWidget(game_filter);
    row->addSpacing(8);
    row->addWidget(ui::labelFor(new QLabel(QStringLiteral("Ping at most:"), this), max_ping));
    row->addWidget(max_ping);
    row->addWidget(new QLabel(QStringLiteral("ms"), this));
    // Connected only now, so that filling the drop-down above emits no changed().
    connect(game_filter, &QComboBox::currentIndexChanged, this, &GameAndPingFilter::changed);
    connect(max_ping, &QLineEdit::textChanged, this, &GameAndPingFilter::changed);
}

QString GameAndPingFilter::game() const {
    return game_filter->currentData().toString();
}

void GameAndPingFilter::setGame(const QString& game) {
    if (!game.isEmpty()) offerGame(game);
    // An index of -1, for a name not found, becomes row 0, every game.
    game_filter->setCurrentIndex(std::max(0, game_filter->findData(game)));
}

void GameAndPingFilter::offerGame(const QString& game) {
    const QString name = game.toLower();
    // The lower-case name is both caption and key, so "CTF" after "ctf" adds nothing.
    if (name.isEmpty() || game_filter->findData(name) >= 0) return;
    int at = 1; // after "All games"
    // Finds the first name not below the new one: with "ctf" and "rogue" in rows 1 and 2, "lox"
    // goes in at 2 and "rogue" moves to 3.
    while (at < game_filter->count() && game_filter->itemData(at).toString() < name)
        ++at;
    game_filter->insertItem(at, name, name);
}

int GameAndPingFilter::maxPing() const {
    return max_ping->text().toInt(); // empty: 0, no limit
}

void GameAndPingFilter::setMaxPing(int ms) {
    // Zero or less empties the line, which then shows its placeholder "any".
    max_ping->setText(ms > 0 ? QString::number(ms) : QString());
}
