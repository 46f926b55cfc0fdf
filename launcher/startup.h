#pragma once

/** Starts Tarnwick: its title, its nine windows hidden, then the event loop. */
int runTarnwick(int argc, char** argv);
