#pragma once

#include <QString>

#include <optional>

namespace ui {

/** What a program says about itself on its command line. */
struct ProgramInfo {
    QString name;        ///< the program's file name, "tarnwick"
    QString version;     ///< "1.0"
    QString description; ///< one line for --help
    /** A `scheme:` link it opens, given as its one argument; empty: none. */
    QString linkScheme = {};
    /** A file it opens, given as its one argument, named with this ending (".dm2"); empty:
     *  none. */
    QString fileSuffix = {};
    /** Whether it takes --tray (start in the tray) as its one argument. */
    bool trayOption = false;
};

/**
 * Reads the command line before any window exists, so that it works without a display:
 * --help and --version print and give exit code 0; a link of the program's scheme, or a file
 * with its ending, is left to the program; any other argument is an error on stderr with exit
 * code 2. nullopt when the
 * program is to start.
 */
std::optional<int> handleCommandLine(int argc, char** argv, const ProgramInfo& program);

/**
 * Held while the QApplication is made: when Qt finds no display and would abort, the program
 * says on stderr that no display was found and how to give one, and ends with exit code 1.
 */
class DisplayCheck final {
  public:
    explicit DisplayCheck(const ProgramInfo& program);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;
};

} // namespace ui
