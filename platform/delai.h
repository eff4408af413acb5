// The millisecond wait.
#pragma once
#include <cstdint>

// Waits n milliseconds by the monotonic clock, never less; nothing else runs
// meanwhile. It only waits: a screen that should be seen during the wait is
// the caller's to show first.
void delay(uint16_t ms);
