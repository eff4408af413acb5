// A fake system for the real-port backend: a /proc tree in a temporary
// folder, and a device, a clock and an identity that only record what is
// asked of them, as lines of text.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace faux_systeme {

struct Reglages {
    // The device.
    int errno_ouvrir = 0;   // 0: open succeeds with descriptor 3
    int errno_excl = 0;
    int errno_claim = 0;
    int errno_datadir = 0;
    bool stat_possible = true;
    gid_t gid_peripherique = 7;
    std::map<gid_t, std::string> groupes{{7, "lp"}};
    uint8_t donnees_au_depart = 0x00;  // what PPRDATA / inb of the data register give
    uint8_t etat = 0xFF;               // what the status register shows
    // What it shows while CS is up with no clock since it rose, as after a
    // programming instruction when the link looks for the ready signal; -1:
    // etat there too.
    int etat_pret = -1;
    // A chip that drives DO high from CS rising through this many clocks
    // (10: the dummy pulse, start bit, opcode and 6 address bits), etat
    // after; 0: etat throughout.
    int horloges_haut = 0;
    // Once the port is taken, the line calls (PPWDATA, PPWCONTROL, PPRSTATUS,
    // PPRCONTROL) fail with this errno, from the one after the first
    // appels_reussis of them; 0: they never fail.
    int errno_lignes = 0;
    int appels_reussis = 0;

    // Direct port I/O.
    bool directe_possible = true;
    int errno_permission = 0;

    // The clock: starts at 5000 ns and moves by pas_ns at each reading.
    int64_t pas_ns = 0;
    // Or the machine's monotonic clock and a real hold (for measurements);
    // the holds are still recorded.
    bool horloge_reelle = false;

    // Identity. The effective uid is uid unless uid_effectif is set (a
    // setuid copy).
    uid_t uid = 1000;
    gid_t gid = 1000;
    int64_t uid_effectif = -1;
    // What the backend reads and sets, as the process's environment.
    std::map<std::string, std::string> environnement;
    // The password entry and the groups of the user returned to.
    bool utilisateur_connu = true;
    std::string nom = "ann", dossier = "/home/ann", interpreteur = "/bin/bash";
    std::vector<gid_t> groupes_utilisateur{1000, 7, 24};
    int errno_setgid = 0;
    bool root_reste = false;  // setuid(0) still works after the drop
    // setgid and setuid that change the effective id alone, as setegid and
    // seteuid do: the real one, root's, stays and root could be regained.
    bool gid_reel_reste = false;
    bool uid_reel_reste = false;
    // The effective gid unless -1 (a setgid copy), and what the kernel said
    // at exec (AT_SECURE: file capabilities, a security module).
    int64_t gid_effectif = -1;
    unsigned long at_secure = 0;
};

// Points the backend at the fake, with these settings and an empty journal.
// racine_proc is where the /proc tree lives (see creer_proc).
void installer(const Reglages& r, const std::string& racine_proc);

// The environment as the backend left it.
const std::map<std::string, std::string>& environnement();

// The function the backend last registered to run between fork and exec of
// the editor (nullptr: none).
void (*avant_exec())();

// Everything asked of the fake since installer().
const std::vector<std::string>& journal();
void effacer_journal();

// The fake clock's time now, without moving it.
int64_t temps_ns();

// The folder passed as the device root: the fake prefixes /dev paths with it.
const std::string& racine_dev();

// Makes a fresh /proc tree: one parportN folder per entry, with base-addr
// holding the given text; none at all when sans_dossier. Returns its root.
std::string creer_proc(const std::map<int, std::string>& parports, bool sans_dossier = false);

// Removes every tree made so far.
void nettoyer_proc();

}  // namespace faux_systeme
