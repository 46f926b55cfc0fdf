/*
 * Hands the command line to runTarnsetup and returns its exit code.
 */
#include "startup.h"

int main(int argc, char** argv) {
    return runTarnsetup(argc, argv);
}
