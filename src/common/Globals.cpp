#include "common/Globals.h"

StopRequest g_stopPlay;
std::atomic<bool> g_restoreDone{false};
