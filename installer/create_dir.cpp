/*
 * Builds a small tool window whose OK handler creates the typed folder. The handler reads the
 * parent from the picker's list at each click, so nothing here goes stale when the user browses
 * elsewhere. It then creates the folder, points the list at it and hides the window.
 */
#include "create_dir.h"

#include "InstallerWindows.h"
#include "look.h"
#include "twk_dirpath.h"

#include "core/files/file.h"
#include "core/files/game_files.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/directory_list.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using ui::named;

Tcreatdir::Tcreatdir(InstallerWindows& windows)
    : Form(QStringLiteral("Create directory"), Kind::Tool, false), windows_(windows),
      Label1(installer_look::redLabel(
          named(new QLabel(QStringLiteral("Directory Name:"), this), "Label1"))),
      dir(named(new QLineEdit(QStringLiteral("Tarnwick"), this), "dir")),
      BitBtn1(
          named(new QPushButton(ui::artwork::okGlyph(), QStringLiteral("OK"), this), "BitBtn1")) {
    installer_look::paintBlack(this);
    ui::labelFor(Label1, dir);
    auto* row = new QHBoxLayout;
    row->addWidget(dir, 1);
    row->addWidget(BitBtn1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 8);
    column->addWidget(Label1);
    column->addLayout(row);
    setClientSize(354, 65);
    setDefaultButton(BitBtn1);

    ui::connectHandler(BitBtn1, &QPushButton::clicked, this, &Tcreatdir::BitBtn1Click);
}

void Tcreatdir::BitBtn1Click() {
    ui::DirectoryList* list = windows_.picker().folderList();
    const QString parent = list->directory();
    // The typed text is passed on without the parent, so a plain name such as Tarnwick lands in
    // the process's current directory. This step must therefore precede the creation; the change
    // is process-wide and is not undone here.
    QDir::setCurrent(parent); // a failure shows in the next step
    core::createDirectory(ui::pathText(dir->text()));
    list->setDirectory(parent + QChar(core::files::kSeparator) + dir->text());
    hide();
}
