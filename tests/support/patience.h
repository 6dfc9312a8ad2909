#pragma once
// How long a test waits for what must come before it gives up: a frame, a
// server's text, a thread's turn, a child's exit. A wait ends as soon as
// what it waits for holds, so the bound costs a passing test nothing; it
// says only when to give up, and outlasts a loaded machine (three busy
// processes a core, the sanitizers on), where a software-drawn frame or a
// starved thread's turn can take seconds.

#include <sys/time.h>

#include <chrono>

inline constexpr std::chrono::milliseconds kPatience{60000};
// The same, for the toolkit's waits, which take milliseconds as an int.
inline constexpr int kPatienceMs = static_cast<int>(kPatience.count());
// The same, as a socket's receive time-out (SO_RCVTIMEO).
inline timeval PatienceTimeval() { return {static_cast<time_t>(kPatience.count() / 1000), 0}; }
