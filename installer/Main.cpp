/*
 * Builds the installer's main window and carries out the installation when Next is pressed.
 * Showing the window fixes the folder to copy from; the picker supplies the folder to install to,
 * through the read-only box. BitBtn1Click then works in a strict order: an earlier installation,
 * the target folder, free space, files, registration, desktop integration, and last the start of
 * the installed launcher. Too little space or a refused registration ends the program before the
 * later steps.
 */
#include "Main.h"

#include "InstallerWindows.h"
#include "look.h"
#include "twk_dirpath.h"

#include "core/files/file.h"
#include "core/files/game_files.h"
#include "core/installer/installation.h"
#include "core/launch/launch.h"
#include "core/settings/settings_store.h"
#include "ui/application.h"
#include "ui/artwork.h"
#include "ui/controls.h"
#include "ui/handler.h"
#include "ui/text.h"

#include <QBuffer>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using ui::named;

namespace {
QString initialInstallDirectory() {
#ifdef _WIN32
    return QStringLiteral("C:\\PROGRAM FILES\\TARNWICK");
#else
    return QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Tarnwick"));
#endif
}
// Draws the launcher's icon into a PNG file, written whole or not at all.
void writeLauncherIcon(const std::string& file) {
    // The picture is encoded in memory first, so a failure to draw it is found before the target
    // file is touched.
    QByteArray png;
    QBuffer buffer(&png);
    const QImage icon = ui::artwork::launcherIcon().pixmap(256, 256).toImage();
    // The order matters: the buffer must be open for writing before save can put the PNG bytes
    // into it.
    if (!buffer.open(QIODevice::WriteOnly) || !icon.save(&buffer, "PNG"))
        throw core::Error("Cannot draw the icon " + file);
    try {
        core::install::writeWholeFile(file, std::string_view(png.constData(), png.size()));
    } catch (const core::FileError&) {
        throw core::Error("Cannot create file " + file);
    }
}
} // namespace

// The child widgets get this window as their parent, so Qt deletes them with it and the raw
// pointers kept as members own nothing. The free space probe starts as the real disk measurement
// and stays so until setFreeSpaceProbe replaces it.
TInstall_form::TInstall_form(InstallerWindows& windows)
    : Form(QStringLiteral("Tarnwick Ver 1.0 Installer"), Kind::Normal, false), windows_(windows),
      freeSpace_(core::freeDiskSpace), Image1(named(new QLabel(this), "Image1")),
      Label1(installer_look::redLabel(
          named(new QLabel(QStringLiteral("Install Tarnwick to :"), this), "Label1"))),
      dir(named(new QLineEdit(initialInstallDirectory(), this), "dir")),
      SpeedButton1(
          named(new ui::FolderButton(QStringLiteral("Choose the installation folder"), this),
                "SpeedButton1")),
      BitBtn2(named(new QPushButton(ui::artwork::cancelGlyph(), QStringLiteral("Cancel"), this),
                    "BitBtn2")),
      BitBtn1(named(new QPushButton(ui::artwork::nextGlyph(), QStringLiteral("Next"), this),
                    "BitBtn1")) {
    installer_look::paintBlack(this);
    setWindowIcon(ui::artwork::launcherIcon());
    ui::artwork::showPicture(Image1, [](qreal ratio) { return ui::artwork::mainPicture(ratio); });
    Image1->setFixedSize(350, 300);
    // The path cannot be typed, only set by code through installDirBox, so BitBtn1Click does not
    // check its form.
    dir->setReadOnly(true);
    ui::labelFor(Label1, dir);
    // Reversing the direction puts the arrow after the word Next instead of before it.
    BitBtn1->setLayoutDirection(Qt::RightToLeft);

    auto* folder = new QHBoxLayout;
    folder->addWidget(dir);
    folder->addWidget(SpeedButton1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(Image1, 0, Qt::AlignHCenter);
    column->addWidget(Label1);
    column->addLayout(folder);
    column->addStretch();
    column->addLayout(buttons);
    // A resizable window of about 452 by 428 pixels with its frame.
    setMinimumSize(sizeHint());
    resize(436, 390);
    setCancelButton(BitBtn2);
    // The Tab key goes from the path to Next and then to Cancel, although Cancel stands to the
    // left of Next.
    setTabOrder(dir, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    ui::connectHandler(SpeedButton1, &QToolButton::clicked, this,
                       &TInstall_form::SpeedButton1Click);
    ui::connectHandler(BitBtn1, &QPushButton::clicked, this, &TInstall_form::BitBtn1Click);
    ui::connectHandler(BitBtn2, &QPushButton::clicked, this, &TInstall_form::BitBtn2Click);
}

// Takes the working directory at the time of showing as the source of the packaged files, cut to
// its first 100 characters. BitBtn1Click copies from this stored path, so the window must have
// been shown before, and a later change of the working directory has no effect.
void TInstall_form::FormShow() {
    sourceDirectory_ = ui::fromPathText(
        core::store::firstChars(core::currentDirectory(), core::store::kDirectoryLength));
}

// Closing the window ends the whole program, as Cancel does, and also hides the window at once.
void TInstall_form::FormClose() {
    ui::Application::instance().requestEnd();
    hide();
}

void TInstall_form::SpeedButton1Click() {
    windows_.picker().showForm();
}

void TInstall_form::BitBtn2Click() {
    ui::Application::instance().requestEnd();
}

void TInstall_form::BitBtn1Click() {
    auto& app = ui::Application::instance();
    // Read once, so that the questions, the copying and the registration all use the same folder.
    const std::string target = ui::pathText(dir->text());
    // An earlier installation elsewhere is removed when the player says so; kept, it is no
    // longer the registered one, and its own uninstaller then refuses: it is said before.
    if (const auto other = core::install::otherInstallation(windows_.registry(), target)) {
        // The removal runs before the free space is measured, so on the same disk the space it
        // gives back counts for the new installation.
        if (app.askYesNo(ui::fromPathText(
                "Tarnwick is installed in " + *other +
                ". Remove that installation? Yes removes "
                "it first; No keeps it, and this installation in " +
                target +
                " replaces it as the one registered: the menu entry, the quake2:// links and the "
                "uninstall entry will name " +
                target + ", and " + *other + " stays until it is removed by hand.")))
            core::install::uninstall(windows_.registry(), *other);
    }
    // Comes before the measurement, so that the probe is given a folder that has already been
    // prepared.
    core::install::ensureInstallDirectory(target);
    // Exactly the required amount is enough; only less than that stops the installation.
    if (freeSpace_(target) < core::install::kRequiredFreeSpace) {
        app.showMessage(QStringLiteral("Not enough diskspace! Aborting Installation."));
        app.requestEnd();
        return;
    }
    core::install::copyPackagedFiles(ui::pathText(sourceDirectory_), target);
    // Registered only after the copying has returned, so an exception while copying leaves this
    // target unregistered. A refusal here also skips the menu entry and everything after it.
    if (!core::install::registerInstallation(windows_.registry(), target)) {
        app.showMessage(QStringLiteral("Failed to Update Registry!"));
        app.requestEnd();
        return;
    }
#ifdef _WIN32
    core::install::createStartMenuShortcut(target);
    core::install::registerLinkHandler(windows_.registry(), target); // a convenience: no box
    // The user's own classes: .dm2 demos open with this Tarnwick.
    core::install::registerDemoFileType(*core::launcherRegistry(), target);
#else
    // A Linux desktop lists the launcher in its menu, with its icon.
    writeLauncherIcon(core::files::inDirectory(target, core::install::kIconFile));
    // Written after the icon, so the icon file is already in place when the menu entry appears.
    core::install::writeMenuEntry(target);
#endif
    app.showMessage(QStringLiteral("Installation was Successfull"));
    // Started from the target folder, not from the source, and only once every step above has
    // returned; the installer then asks for its own end.
    app.launch(core::launches::tarnwick(target));
    app.requestEnd();
}
