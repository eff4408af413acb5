// The bench's two files: the chip's content image and the VCD trace.
#pragma once
#include <cstdint>
#include <string>

namespace banc {

// --- Content image: 2 bytes a register, high byte first ----------------------

// Fills contenu[0..nb_reg-1] from the file at chemin, or with 0xFFFF when there
// is no such file. Returns false with the reason in raison (a file that cannot
// be read, one of another size, a folder where it cannot be rewritten).
bool image_charger(const std::string& chemin, uint16_t* contenu, int nb_reg, std::string& raison);

// Replaces the file atomically: a temporary file in the same folder, synced,
// then renamed over it, so a killed program leaves either the old or the new
// content. Returns false with the reason in raison.
bool image_ecrire(const std::string& chemin, const uint16_t* contenu, int nb_reg,
                  std::string& raison);

// --- VCD trace of CS, SK, DI, DO and VCC -------------------------------------

struct Lignes {
    bool cs, sk, di, sortie, vcc;
};

// Creates or empties the file and writes the header and the levels at t.
bool trace_ouvrir(const std::string& chemin, uint64_t t, const Lignes& niveaux,
                  std::string& raison);
bool trace_ouverte();
// Records the wires that differ from the last levels, at t (never earlier than
// the previous call).
void trace_noter(uint64_t t, const Lignes& niveaux);
// Writes out what is recorded so far, whole lines only.
void trace_vider();
// Writes the last time, flushes and closes.
void trace_fermer(uint64_t t);

}  // namespace banc
