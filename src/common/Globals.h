#pragma once

#include <atomic>

// Stop request for whatever the speech worker is playing: a mode's Pause sets
// it, the mode's next play clears it, the worker clears it after a pause item.
extern std::atomic<bool> g_stopPlay;

// Set by a restore just before the program quits and restarts; while it is set
// no mode writes its data file, so the restored files survive the shutdown.
extern std::atomic<bool> g_restoreDone;
