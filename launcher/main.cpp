/*
 * Hands the program's arguments to runTarnwick and returns its result as the exit code.
 */
#include "startup.h"

int main(int argc, char** argv) {
    return runTarnwick(argc, argv);
}
