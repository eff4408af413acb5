#include "delai.h"

#include <sys/prctl.h>

#include <chrono>
#include <thread>

#include "port.h"

void delay(uint16_t ms) {
    using horloge = std::chrono::steady_clock;
    const auto fin = horloge::now() + std::chrono::milliseconds(ms);
    // sleep_until may wake early on some systems: loop until the deadline.
    while (horloge::now() < fin) std::this_thread::sleep_until(fin);
    port_attente(ms);
}

void attendre_us(uint32_t us) {
    using horloge = std::chrono::steady_clock;
    const auto fin = horloge::now() + std::chrono::microseconds(us);
    // The kernel may let a sleep run 50 us late by default: half a step of
    // the ready poll. Tight for this sleep only.
    const int marge = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (marge > 0) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    while (horloge::now() < fin) std::this_thread::sleep_until(fin);
    if (marge > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(marge), 0, 0, 0);
    port_attente_us(us);
}
