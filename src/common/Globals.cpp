#include "common/Globals.h"

std::atomic<bool> g_stopPlay{false};
std::atomic<bool> g_restoreDone{false};
