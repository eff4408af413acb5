// Driving the bench's port by hand, one data-register write per line state,
// the way a Microwire host would, without the link.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/banc.h"
#include "platform/port.h"

namespace pilote {

constexpr uint16_t DONNEES = 0x378;
constexpr uint16_t ETAT = 0x379;

// A clean bench, whatever the shell that runs the tests has set.
inline void banc_neuf() {
    unsetenv("EEPROM9X46_SIM_CHIP");
    unsetenv("EEPROM9X46_SIM_IMAGE");
    unsetenv("EEPROM9X46_SIM_TRACE");
    unsetenv("EEPROM9X46_SIM_LOG");
    banc::reinitialiser();
}

// A whole file, bytes as they are; "" when it cannot be read.
inline std::string lire(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The file made or emptied, then given exactly these bytes.
inline void ecrire(const std::string& chemin, const std::string& octets) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << octets;
}

// A fresh folder of the test's own under the system's temporary folder.
inline std::string dossier_temporaire() {
    std::string modele = (std::filesystem::temp_directory_path() / "banc-XXXXXX").string();
    if (!mkdtemp(modele.data())) return "";
    return modele;
}

// How a child ended: its exit status (-1 when it did not exit) and what it
// wrote on stderr; for a program on a terminal, what it wrote there too.
struct Issue {
    int statut = -1;
    std::string sortie, erreurs;
};

// corps run in a child of its own, whose stderr goes into a pipe; corps ends
// the child itself and is given the pipe's reading end.
inline Issue dans_un_enfant(const std::function<void(int lecture)>& corps) {
    Issue issue;
    int tube[2];
    if (pipe(tube) != 0) return issue;
    const pid_t enfant = fork();
    if (enfant < 0) return issue;
    if (enfant == 0) {
        dup2(tube[1], 2);
        corps(tube[0]);
        _exit(125);  // corps is to end the child
    }
    close(tube[1]);
    char morceau[512];
    for (ssize_t n; (n = read(tube[0], morceau, sizeof morceau)) > 0;)
        issue.erreurs.append(morceau, static_cast<size_t>(n));
    close(tube[0]);
    int statut = 0;
    if (waitpid(enfant, &statut, 0) == enfant && WIFEXITED(statut)) issue.statut = WEXITSTATUS(statut);
    return issue;
}

// What the program's entry does before the link's first access: the
// settings read, the files opened. "" when it went, else the message.
inline std::string ouvrir() {
    char message[2048] = "";
    if (port_ouvrir(nullptr, message, sizeof message) == 0) return "";
    return message;
}

inline void lignes(int cs, int sk, int di, bool alim = true) {
    port_ecrire(DONNEES, static_cast<uint8_t>((alim ? 0xF0 : 0x00) | cs << 2 | sk << 1 | di << 3));
}

inline int sortie() { return (port_lire(ETAT) >> 3) & 1; }

// One clock pulse with DI steady around it.
inline void bit(int b, bool alim = true) {
    lignes(1, 0, b, alim);
    lignes(1, 1, b, alim);
    lignes(1, 0, b, alim);
}

// Bits written as '0' and '1'; any other character (a space) is skipped.
inline void bits(const std::string& suite, bool alim = true) {
    for (char c : suite)
        if (c == '0' || c == '1') bit(c - '0', alim);
}

inline void selection(bool alim = true) {
    lignes(0, 0, 0, alim);
    lignes(1, 0, 0, alim);
}
inline void deselection(bool alim = true) { lignes(0, 0, 0, alim); }

// A whole instruction: CS up, the bits, CS down.
inline void instruction(const std::string& suite, bool alim = true) {
    selection(alim);
    bits(suite, alim);
    deselection(alim);
}

// n clock pulses, DO read after each with SK low again.
inline std::string lire_sortie(int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        bit(0);
        s += static_cast<char>('0' + sortie());
    }
    return s;
}

}  // namespace pilote
