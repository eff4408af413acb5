// The millisecond wait, and a finer one for short pauses between samples.
#pragma once
#include <cstdint>

// Waits n milliseconds by the monotonic clock, never less; nothing else runs
// meanwhile. It only waits: a screen that should be seen during the wait is
// the caller's to show first.
void delay(uint16_t ms);

// Waits us microseconds by the monotonic clock, never less, then tells the
// port backend (port_attente_us), so that the bench's clock moves by as much.
void attendre_us(uint32_t us);
