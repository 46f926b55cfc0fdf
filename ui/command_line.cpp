#include "command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace ui {

std::optional<int> handleCommandLine(int argc, char** argv, const ProgramInfo& program) {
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

    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty()
                                  ? QStringLiteral("Unexpected argument '%1'.")
                                        .arg(parser.positionalArguments().value(0))
                                  : parser.errorText();
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", qPrintable(program.name),
                     qPrintable(error), qPrintable(program.name));
        return 2;
    }
    if (parser.isSet(help)) {
        std::printf("Usage: %s [options]\n%s\n\nOptions:\n"
                    "  -h, --help     Show this help and end.\n"
                    "  -v, --version  Show the version and end.\n",
                    qPrintable(program.name), qPrintable(program.description));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(program.name), qPrintable(program.version));
        return 0;
    }
    return std::nullopt;
}

} // namespace ui
