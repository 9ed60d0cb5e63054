#pragma once

#include <QString>

class Station;

// Joins a station to the chain of shops when network.ini says so: the head
// office's lists are applied as plans, its announcements spoken through the
// station's announcer, and every spoken item sent back. Returns why
// network.ini cannot be used (logged; the window shows it too), empty when
// the shop is on the chain or network.ini asks for none.
namespace StationChain {
QString start(Station &station);
}
