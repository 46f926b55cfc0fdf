#include "MapCyclePage.h"

#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QAction>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

using ui::named;

namespace {
const QString kNoSuchMap = QStringLiteral("No such map in this installation");
} // namespace

// The signals are connected last, so filling the boxes here starts no check; the sign and the note
// stay hidden until an edit or setKnownMaps() runs one.
MapCyclePage::MapCyclePage(const Names& names, QVBoxLayout* page, QWidget* parent)
    : QObject(parent), maps_(named(new ui::Memo(names.initialCycle, parent), "maps")),
      start_map(named(new QLineEdit(QStringLiteral("Q2DM1"), parent), "start_map")),
      start_map_warning(
          named(new QAction(ui::artwork::warningGlyph(), QString(), parent), "start_map_warning")),
      missing_maps(named(new QLabel(parent), "missing_maps")),
      completer_(new QCompleter(new QStringListModel(this), this)) {
    auto bold = [parent](const char* text, const char* name) {
        return ui::makeBold(named(new QLabel(QString::fromLatin1(text), parent), name));
    };
    auto* clear = named(new QPushButton(QStringLiteral("Clear Cycle"), parent), "clear");
    auto* load = named(new QPushButton(QStringLiteral("Load Q2DM Maps"), parent), "Button1");
    if (!names.scrollBars) {
        maps_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        maps_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    maps_->setFixedWidth(220);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    start_map->setCompleter(completer_);
    // The sign sits inside the box, at its end, so nothing moves when it comes and goes.
    start_map->addAction(start_map_warning, QLineEdit::TrailingPosition);
    start_map_warning->setText(kNoSuchMap);
    start_map_warning->setVisible(false);
    // Wraps at the cycle box's own width, so a long list of names grows downward instead of
    // widening the page.
    missing_maps->setWordWrap(true);
    missing_maps->setFixedWidth(220);
    missing_maps->hide();

    auto* side = new QVBoxLayout;
    side->addWidget(ui::labelFor(bold("Starting Map", names.startLabel), start_map));
    side->addWidget(start_map);
    side->addSpacing(16);
    side->addWidget(clear);
    side->addWidget(load);
    side->addStretch();

    auto* cycle = new QVBoxLayout;
    cycle->addWidget(ui::labelFor(bold("Map Cycle", names.cycleLabel), maps_));
    cycle->addWidget(maps_);
    cycle->addWidget(missing_maps);

    auto* row = new QHBoxLayout;
    row->addLayout(cycle);
    row->addSpacing(20);
    row->addLayout(side);
    row->addStretch();
    page->addLayout(row, 1);

    ui::connectHandler(clear, &QPushButton::clicked, this, &MapCyclePage::clearClick);
    ui::connectHandler(load, &QPushButton::clicked, this, &MapCyclePage::Button1Click);
    connect(start_map, &QLineEdit::textChanged, this, &MapCyclePage::showStartMapWarning);
    connect(maps_, &QPlainTextEdit::textChanged, this, &MapCyclePage::showMissingMaps);
}

void MapCyclePage::setKnownMaps(core::maps::InstallationMaps known) {
    known_ = std::move(known);
    QStringList names;
    for (const std::string& name : known_.names)
        names << ui::fromPathText(name);
    // The cast holds because the constructor gave the completer a QStringListModel; a different
    // model there needs a change here too.
    static_cast<QStringListModel*>(completer_->model())->setStringList(names);
    showStartMapWarning();
    showMissingMaps();
}

void MapCyclePage::showStartMapWarning() {
    const QString typed = start_map->text();
    // A blank box is not reported. Spaces around the name are dropped for the lookup, so " Q2DM1 "
    // is checked as "Q2DM1".
    const bool lacking = !typed.trimmed().isEmpty() &&
                         !core::maps::missingMaps(known_, {ui::pathText(typed.trimmed())}).empty();
    start_map_warning->setToolTip(
        lacking ? QStringLiteral("No map named %1 in this installation").arg(typed) : QString());
    start_map_warning->setText(lacking ? start_map_warning->toolTip() : kNoSuchMap);
    start_map_warning->setVisible(lacking);
}

void MapCyclePage::showMissingMaps() {
    QStringList lacking;
    for (const std::string& name :
         core::maps::missingMaps(known_, core::maps::cycleMaps(ui::pathText(maps_->text()))))
        lacking << ui::fromPathText(name);
    missing_maps->setText(QStringLiteral("Not in this installation: ") + lacking.join(", "));
    missing_maps->setVisible(!lacking.isEmpty());
}

void MapCyclePage::clearClick() {
    maps_->setText(QString());
}

// Replaces the cycle with Q2DM1 to Q2DM8, one to a line; because the box is emptied first, a
// second press leaves eight lines, not sixteen.
void MapCyclePage::Button1Click() {
    maps_->setText(QString());
    for (int map = 1; map <= 8; ++map)
        maps_->appendLine(QStringLiteral("Q2DM%1").arg(map));
}
