// A CH341A in its serial mode, emulated from its documented behaviour, with
// the shared chip model in its socket (CS on D0, SK on D3, DI on D5, DO on
// D7, the supply always on). It takes what the host sends on its bulk
// endpoints, refuses what the real part would not take, and records every
// transfer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/usb/usb_factice.h"

namespace emulation_ch341a {

// The part as the fake bus plugs it in: vendor class, one interface, bulk
// endpoints 0x82 and 0x02 of 32 bytes, interrupt endpoint 0x81, no strings.
usb_factice::Appareil appareil();

struct Transfert {
    bool sortie;                  // host to device (endpoint 2), or back (0x82)
    std::vector<uint8_t> octets;  // what went, as sent or answered
    std::string refus;            // why the device refused it (it stalls); empty when taken
};

// Pins low, D0-D5 inputs until told, no answer waiting, nothing recorded,
// the SPI stream least significant bit first (as plugged in).
// The chip model is left as it is.
void reinitialiser();

// One OUT transfer: its 32-byte packets one after another, each a command.
// Returns false (and records why) when a packet is refused: a command the
// part does not have, a UIO stream that runs past its packet. What came
// before the refused packet has been done.
bool recevoir(const uint8_t* octets, size_t n);

// The next answer packet into dest (at most max bytes); its length, or 0
// when none waits. An answer longer than max is refused (the host's buffer
// would overflow): -1.
long repondre(uint8_t* dest, size_t max);

// Recorded so far, in order.
std::vector<Transfert> transferts();
void oublier();  // forgets the record alone

// From now on the chip's time also follows the machine's clock, for a
// program that waits on it (the emulation serving another process).
void suivre_horloge();
// false: each transfer is forgotten once done (a long session), but for
// the last one; true, as at start: every one is kept.
void garder_journal(bool oui);

// Each time a line state was held for less than the part in the socket
// needs (the SK high and low times, the lines' set-up before SK rises, DO
// sampled after SK or CS rose, CS low between instructions), as the device
// is known to time them: its SPI clock and its US waits alone. Forgotten by
// reinitialiser.
std::vector<std::string> ecarts();
// The least time the part in the socket takes each line state held, in ns
// (half its period at the highest SK rate its data sheet gives at its
// supply), for ecarts: the rate a test claims for it. 0, as at start: its
// type's in the table (DemiPeriodeNs9x46). Kept by reinitialiser.
void regler_demi_periode(uint32_t ns);
// Also told to this function as each is seen (nullptr: to none).
void signaler_ecarts(void (*signaler)(const std::string&));

// The SPI stream left most significant bit first, as another program may
// leave it through the vendor's driver: kept until the I2C stream's SET
// puts it back (reinitialiser does too, as a device plugged in again).
void laisser_msb_premier();
bool msb_en_place();

// The next answer packet comes back with n bytes at most, the rest lost on
// the way (a board's fault), once.
void couper_reponse(size_t n);

// The D0-D7 levels the device shows now.
uint8_t broches();

// The least time an OUT transfer takes with the answers asked for with it
// (0 unless told), for each 19 packets of them: a measurement's 1000 us, a
// full-speed USB frame and the bulk packets of 64 bytes it carries at most;
// the device's own time on its packets when that is longer. The chip's
// time moves by it.
void temps_par_transfert(uint32_t us);
// Told that time, at the end of each OUT transfer: the host waited that
// long for it (a test's virtual clock; nullptr: none is told).
void sur_temps(void (*f)(uint64_t us));

}  // namespace emulation_ch341a
