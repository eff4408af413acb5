// The millisecond wait.
#pragma once
#include <cstdint>

// Waits n milliseconds by the monotonic clock, never less; nothing else runs
// meanwhile. The screen is brought up to date first, so that a message
// written before the wait is seen during it.
void delay(uint16_t ms);
