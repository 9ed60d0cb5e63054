#pragma once

#include "common/StopRequest.h"

#include <atomic>

// Stop request for what the speech worker plays: a mode's Pause sets it, the
// mode's next play clears it. It cuts only items queued before it was set; the
// worker clears it once none of those is left.
extern StopRequest g_stopPlay;

// Set by a restore just before the program quits and restarts; while it is set
// no mode writes its data file, so the restored files survive the shutdown.
extern std::atomic<bool> g_restoreDone;
