#pragma once

// A shop in a process of its own, for the tests that end it the hard way:
//   <test program> --standing-shop URL CHAIN STORE DATA_DIR
// It joins the chain with the shop's test account, reports the price mode as
// playing and the timetable as on, keeps lists it is sent in DATA_DIR, prints
// "online" once connected and "announce N TEXT" for each announcement, and runs until killed or its stdin
// closes.
namespace StandingShop {

constexpr const char *kOption = "--standing-shop";

// Runs the shop when argv asks for it; -1 when it does not.
int runIfAsked(int argc, char **argv);

} // namespace StandingShop
