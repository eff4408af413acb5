// An FTDI bridge emulated from FTDI's application notes, with the shared
// chip model on channel A's low byte (SK on ADBUS0, DI on ADBUS1, DO on
// ADBUS2, CS on ADBUS3, the supply always on): the vendor requests libftdi
// sends, the MPSSE commands the program uses (FT232H, FT2232H, FT4232H) and
// synchronous bit-bang (FT232R). It refuses what the real part would not
// take, answers a command the engine does not have as the engine does
// (0xFA and the command), records every transfer, and keeps the time the
// pins would take, from the clock's divisor or the baud rate, recording
// each SK phase shorter than the part in the socket takes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/usb/usb_factice.h"

namespace emulation_ftdi {

enum class Puce { ft232h, ft2232h, ft4232h, ft232r };

// The part as the fake bus plugs it in: its ids, descriptors (bcdDevice
// tells libftdi which part it is), product string and serial.
usb_factice::Appareil appareil(Puce puce, const std::string& serie = "FT1ABCDE");

struct Transfert {
    enum Genre : uint8_t { sortie, entree, controle } genre;
    std::vector<uint8_t> octets;  // bulk: as sent or answered (with the status bytes); control: request, value, index
    std::string refus;            // why the part refused it; empty when taken
};

std::vector<Transfert> transferts();
void oublier();  // forgets the record alone
// false: each transfer is forgotten once the next comes (a long session);
// true, as at start: every one is kept.
void garder_journal(bool oui);
// From now on the pins' time, and the chip's, also follow the machine's
// clock, for a program that waits on it (the emulation serving another
// process).
void suivre_horloge();

// The bulk transfers alone (what the adapter itself sends and gets), each
// as "> bytes" or "< bytes" in hexadecimal, the status bytes of IN packets
// left out; a refusal follows its transfer.
std::vector<std::string> echanges();

// The time the pins took, and the shortest SK period seen (rising edge to
// rising edge), in nanoseconds; 0 before two rising edges.
uint64_t temps_ns();
uint64_t periode_sk_min_ns();
void oublier_periodes();

// Each line state held for less than the part in the socket needs (half
// its fastest period, from the type table): SK high or low while CS is
// high (the first low counting from CS's rise), DO sampled after SK or CS
// rose, CS low between instructions; the part would misread it.
// Forgotten when the part is plugged in again.
std::vector<std::string> ecarts();
// Also told to this function as each is seen (nullptr: to none).
void signaler_ecarts(void (*signaler)(const std::string&));

// The FT232R's erratum: below its highest rate, states cut short (on at
// the start).
void erratum_ft232r(bool oui);

// A failure as libusb reports it, from now on until the part is plugged in
// again: muette, it answers no IN transfer (the host's read times out);
// bloquee, every OUT transfer stalls; fermeture, the rang-th OUT transfer
// that only sets the lines low stalls, and those after it (the program
// sends one at its start, its supply's lines low, one as a command ends,
// one at its close).
enum class Panne { aucune, muette, bloquee, fermeture };
void tomber_en_panne(Panne panne, int rang = 1);

// The low byte's pins as the part drives them now (the outputs' mask, and
// their levels), and its bit mode (0: the UART's).
uint8_t sorties();
uint8_t niveaux_sortie();
uint8_t mode_bits();

// SK's high times while CS was high, for each span of CS high in turn, as
// runs: "2000x10 500x1040" (10 highs of 2000 ns, then 1040 of 500 ns).
std::vector<std::string> hauts_sk();

}  // namespace emulation_ftdi
