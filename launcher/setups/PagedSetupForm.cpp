#include "PagedSetupForm.h"

#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

using ui::named;

namespace {
// Has to cover the button grid with its margins of 14 and 12 and its spacing of 4, or page
// controls end up under the buttons.
constexpr int kCornerWidth = 290; // the buttons in front of the pages
constexpr int kCornerHeight = 72;
} // namespace

PagedSetupForm::PagedSetupForm(LauncherSettings& settings, HostedServers& hostedServers,
                               std::string presetWindow, const char* pagesName,
                               const QString& runCaption, const char* runName, int clientHeight)
    : SetupForm(settings, hostedServers, std::move(presetWindow)),
      pages_(named(new QTabWidget(this), pagesName)),
      back_(named(new QPushButton(ui::artwork::backGlyph(), QStringLiteral("Back"), this),
                  "back_but")),
      next_(named(new QPushButton(ui::artwork::nextGlyph(), QStringLiteral("Next"), this),
                  "next_but")),
      run_(named(new QPushButton(ui::artwork::runGlyph(), runCaption, this), runName)) {
    next_->setLayoutDirection(Qt::RightToLeft);
    run_->setIconSize(QSize(20, 20));
    pages_->setCornerWidget(previewButton(), Qt::TopRightCorner);

    auto* buttons = new QGridLayout;
    buttons->setContentsMargins(14, 0, 0, 12);
    buttons->setSpacing(4);
    buttons->addWidget(back_, 0, 0);
    buttons->addWidget(next_, 0, 1);
    buttons->addWidget(run_, 1, 0, 1, 2);

    // The pages and the buttons share one cell: the buttons lie in front of the pages.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(pages_, 0, 0);
    grid->addLayout(buttons, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(presetRow(), 1, 0);
    setClientSize(547, clientHeight + presetRow()->sizeHint().height() + grid->verticalSpacing());

    ui::connectHandler(next_, &QPushButton::clicked, this, &PagedSetupForm::next_butClick);
    ui::connectHandler(back_, &QPushButton::clicked, this, &PagedSetupForm::back_butClick);
}

// The tab widget takes over the page, and the page its layout's controls. The buttons are raised
// again so that they stay in front.
void PagedSetupForm::addPage(QLayout* layout, const QString& caption, const char* name) {
    auto* page = named(new QWidget, name);
    page->setLayout(layout);
    pages_->addTab(page, caption);
    back_->raise();
    next_->raise();
    run_->raise();
}

QHBoxLayout* PagedSetupForm::pageFooter(QVBoxLayout* page) {
    auto* footer = new QHBoxLayout;
    footer->addSpacerItem(
        new QSpacerItem(kCornerWidth, kCornerHeight, QSizePolicy::Fixed, QSizePolicy::Fixed));
    page->addLayout(footer);
    return footer;
}

void PagedSetupForm::next_butClick() {
    pages_->setCurrentIndex((pages_->currentIndex() + 1) % pages_->count());
}

void PagedSetupForm::back_butClick() {
    // Adding count() keeps the remainder from going negative: from page 0 of 4, (0 + 4 - 1) % 4 is
    // 3. At least one page must exist.
    pages_->setCurrentIndex((pages_->currentIndex() + pages_->count() - 1) % pages_->count());
}
