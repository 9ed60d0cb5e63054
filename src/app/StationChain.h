#pragma once

class Station;

// Joins a station to the chain of shops when network.ini says so: the head
// office's lists are applied as plans, its announcements spoken through the
// station's announcer, and every spoken item sent back.
namespace StationChain {
void start(Station &station);
}
