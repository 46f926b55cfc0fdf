#pragma once

/** Starts the installer: its title, its three windows hidden, then the event loop. */
int runTarnsetup(int argc, char** argv);
