/*
 * Answers the command line on the terminal before a window exists, and explains a missing display
 * instead of letting Qt abort. The parsing returns an exit code when the program should end, or
 * nothing when it should start, and uses QCommandLineParser without an application object. The
 * display check swaps in a Qt message handler for as long as it lives and keeps its state in two
 * file-wide pointers, so only one check may exist at a time, and the program description given to
 * it must outlive it.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {
// The answer has to reach its reader: a failed write (a full disk, a closed pipe) is an error.
int answered(const ProgramInfo& program) {
    // Output to a pipe or file is buffered, so a write error may show only at the flush; ferror()
    // catches one from an earlier printf. The errno value is copied before fprintf can change it.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write the answer: %s\n", qPrintable(program.name),
                 std::strerror(error));
    return 1;
}
} // namespace

std::optional<int> handleCommandLine(int argc, char** argv, const ProgramInfo& program) {
    // The program's own name stays in as the first element, because parse() skips that one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption tray(QStringLiteral("tray"),
                                  QStringLiteral("Start in the tray: the watch on, the main "
                                                 "window hidden."));
    if (program.trayOption) parser.addOption(tray);

    // parse() only reports errors, where process() would print and exit by itself. After a failed
    // parse the single empty string stands in for the arguments, and it matches neither a scheme
    // nor an ending.
    const QStringList positional =
        parser.parse(arguments) ? parser.positionalArguments() : QStringList{QString()};
    // Exactly one argument may be a link or file. The empty checks matter, as every string ends
    // with an empty suffix, and an empty scheme would let ":" alone pass.
    const bool link = positional.size() == 1 &&
                      ((!program.linkScheme.isEmpty() &&
                        positional[0].startsWith(program.linkScheme + ':', Qt::CaseInsensitive)) ||
                       (!program.fileSuffix.isEmpty() &&
                        positional[0].endsWith(program.fileSuffix, Qt::CaseInsensitive)));
    // Errors come before help and version, so --help beside an unknown option still ends with 2.
    // Two valid links are refused too, and the message names the first.
    if (!parser.errorText().isEmpty() || (!positional.isEmpty() && !link)) {
        const QString error = parser.errorText().isEmpty()
                                  ? QStringLiteral("Unexpected argument '%1'.")
                                        .arg(parser.positionalArguments().value(0))
                                  : parser.errorText();
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", qPrintable(program.name),
                     qPrintable(error), qPrintable(program.name));
        return 2;
    }
    if (parser.isSet(help)) {
        QString link;
        if (!program.linkScheme.isEmpty())
            link = QStringLiteral("%1://host[:port]").arg(program.linkScheme);
        if (!program.fileSuffix.isEmpty())
            link += (link.isEmpty() ? QString() : QStringLiteral(" | ")) + QStringLiteral("file") +
                    program.fileSuffix;
        if (!link.isEmpty()) link = QStringLiteral(" [%1]").arg(link);
        std::printf("Usage: %s [options]%s\n%s\n\nOptions:\n"
                    "  -h, --help     Show this help and end.\n"
                    "  -v, --version  Show the version and end.\n",
                    qPrintable(program.name), qPrintable(link), qPrintable(program.description));
        if (program.trayOption)
            std::printf("  --tray         Start in the tray: the watch on, the main window "
                        "hidden.\n");
        if (!program.linkScheme.isEmpty())
            std::printf("\nA %s:// link opens the Servers window on that server.\n",
                        qPrintable(program.linkScheme));
        if (!program.fileSuffix.isEmpty())
            std::printf("A %s file (a recorded game) is played with the Quake 2 folder's "
                        "engine.\n",
                        qPrintable(program.fileSuffix));
        return answered(program);
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(program.name), qPrintable(program.version));
        return answered(program);
    }
    // Reached with no arguments, an accepted link or file, or --tray, which is only let through
    // here and not acted on.
    return std::nullopt;
}

namespace {
const ProgramInfo* startingProgram = nullptr;
QtMessageHandler qtHandler = nullptr;

// Qt ends the process when it finds no display; say so plainly and end with a failure code.
void refuseWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        // Messages that are not fatal go on to the handler that was installed before.
        if (qtHandler) qtHandler(type, context, text);
        return;
    }
    const QByteArray name = startingProgram->name.toLocal8Bit();
    std::fprintf(stderr,
                 "%s: no display was found, so no window can open.\n"
                 "Start %s in a desktop session, or name a display in DISPLAY (X11) or "
                 "WAYLAND_DISPLAY (Wayland).\n",
                 name.constData(), name.constData());
    // _Exit() runs no destructors or exit handlers and need not flush streams, hence the flush
    // first. Returning instead would let Qt abort the process after its fatal message.
    std::fflush(stderr);
    std::_Exit(1);
}
} // namespace

DisplayCheck::DisplayCheck(const ProgramInfo& program) {
    // Set before the handler is installed, since the handler reads it without a null test. The
    // destructor goes the other way round for the same reason.
    startingProgram = &program;
    qtHandler = qInstallMessageHandler(refuseWithoutDisplay);
}

DisplayCheck::~DisplayCheck() {
    qInstallMessageHandler(qtHandler);
    startingProgram = nullptr;
}

} // namespace ui
