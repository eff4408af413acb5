#include "delai.h"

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
    while (horloge::now() < fin) std::this_thread::sleep_until(fin);
    port_attente_us(us);
}
