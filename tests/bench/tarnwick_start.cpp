// Tarnwick's own start, to its main window shown, then left: scripts/bench times it beside
// bare_window. It runs with the settings and folders the environment gives (see scripts/bench).
#include "start_and_leave.h"
#include "startup.h"

int main(int argc, char** argv) {
    return runTarnwick(argc, argv);
}
