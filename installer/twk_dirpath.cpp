/*
 * Lets the user browse to an installation folder and hands it to the main window. The folder list
 * holds the current choice: the label follows its change signal, and Tcreatdir moves it into a
 * newly made folder. Accept copies the list's folder into the main window's box, where Next later
 * reads it.
 */
#include "twk_dirpath.h"

#include "InstallerWindows.h"
#include "Main.h"
#include "create_dir.h"
#include "look.h"

#include "ui/controls.h"
#include "ui/directory_list.h"
#include "ui/handler.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

using ui::named;

// The path box is built from dir_box, so dir_box must stay declared before dir_path in the class.
Ttwk_browse_dir::Ttwk_browse_dir(InstallerWindows& windows)
    : Form(QStringLiteral("Choose Tarnwick Directory:"), Kind::Tool, false), windows_(windows),
      dir_box(named(new ui::DirectoryList(this), "dir_box")),
      dir_path(named(new ui::PathBox(dir_box, this), "dir_path")),
      DirLabel(named(new ui::FolderLabel(this), "DirLabel")),
      BitBtn1(named(new QPushButton(QStringLiteral("Make Dir"), this), "BitBtn1")),
      Accept(named(new QPushButton(style()->standardIcon(QStyle::SP_DirLinkIcon),
                                   QStringLiteral("Accept"), this),
                   "Accept")) {
    installer_look::paintBlack(this);
    installer_look::redLabel(DirLabel, 10);
    dir_box->setFixedSize(240, 176);
    DirLabel->setFixedWidth(240);
    // Sets the first folder by hand, because the signal is connected further down and reports
    // later changes only.
    DirLabel->setFolder(dir_box->directory());

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(Accept);
    buttons->addStretch();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->addWidget(dir_path, 0, 0, 1, 2);
    grid->addWidget(dir_box, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(DirLabel, 2, 0, 1, 2);
    // About 394 by 254 with its frame, grown by the path box above the list.
    resize(386, 227 + dir_path->sizeHint().height() + grid->verticalSpacing());
    // Tab reaches Accept before Make Dir, although Make Dir is created first and stands above it.
    setTabOrder(dir_path, dir_box);
    setTabOrder(dir_box, Accept);
    setTabOrder(Accept, BitBtn1);

    connect(dir_box, &ui::DirectoryList::directoryChanged, DirLabel, &ui::FolderLabel::setFolder);
    ui::connectHandler(BitBtn1, &QPushButton::clicked, this, &Ttwk_browse_dir::BitBtn1Click);
    ui::connectHandler(Accept, &QPushButton::clicked, this, &Ttwk_browse_dir::AcceptClick);
}

// The window opened here moves dir_box itself, so no result comes back to this method.
void Ttwk_browse_dir::BitBtn1Click() {
    windows_.createDirectory().showForm();
}

// A choice takes effect here: browsing alone leaves the main window's box as it was.
void Ttwk_browse_dir::AcceptClick() {
    windows_.mainWindow().installDirBox()->setText(dir_box->directory());
    hide();
}
