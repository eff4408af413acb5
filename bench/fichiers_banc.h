// The bench's two files: the chip's content image and the VCD trace.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace banc {

// --- Files of the settings -----------------------------------------------------

// Whether two settings name one file: the same regular file where both are
// there, the same name in the same folder (links followed) where neither is
// yet. Two writers of /dev/null or of one FIFO are no harm and not the same.
bool meme_fichier(const std::string& a, const std::string& b);

// Opens a trace or a log for writing: created or emptied, never waited on (a
// FIFO that nobody reads would hold the start forever: refused), then in
// blocking mode for the writes. -1 with the reason in raison.
int ouvrir_sortie(const std::string& chemin, std::string& raison);

// Writes it all; false on a failure, which a reader of a FIFO gone away is
// too (no SIGPIPE).
bool tout_ecrire(int fd, const char* octets, size_t n);

// --- Content image: 2 bytes a register, high byte first ----------------------

// Fills contenu[0..nb_reg-1] from the file at chemin or, when there is no such
// file, with 0xFFFF and makes the file so (every byte 0xFF), and keeps the
// file locked (flock) for the session, until image_fermer(). Returns false
// with the reason in raison: a file that is not a regular one, that cannot be
// read, of another size, locked by another program, or in a folder where it
// cannot be made or rewritten (a temporary file is made and removed there to
// find out).
bool image_charger(const std::string& chemin, uint16_t* contenu, int nb_reg, std::string& raison);

// Replaces the file (the final target of a symbolic link) as one step: the
// content is written to a file without a name in the target's folder, synced,
// locked, and only then put in the old one's place, so a killed program leaves
// either the old or the new content and no temporary file. Returns false with
// the reason in raison.
bool image_ecrire(const std::string& chemin, const uint16_t* contenu, int nb_reg,
                  std::string& raison);

// Gives the lock up.
void image_fermer();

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
