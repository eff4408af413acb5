// Port I/O as the serial-memory link sees it. Each program links exactly one
// backend that defines these: the real parallel port, the simulated bench, or a
// test's recording fake.
#pragma once
#include <cstdint>

// Write one byte to an I/O address.
void port_ecrire(uint16_t adresse, uint8_t valeur);

// Read one byte from an I/O address. The data register reads back the value
// last written to it.
uint8_t port_lire(uint16_t adresse);

// Told of each millisecond wait once it has elapsed, so that a backend that
// keeps its own time (the bench) can count it. The real port ignores it.
void port_attente(uint16_t ms);
