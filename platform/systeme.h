// The system as the real port's backend and the privileges reach it: every
// call they make goes through this table, so that the tests can run them
// against a fake /proc tree, a fake device, a fake clock and fake ids.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace systeme {

// The user's password entry, as the drop needs it.
struct Compte {
    std::string nom;          // pw_name
    std::string dossier;      // pw_dir
    std::string interpreteur; // pw_shell
};

struct Systeme {
    const char* racine_proc;  // "/proc"
    const char* racine_dev;   // "/dev"

    // The ppdev device.
    int (*ouvrir)(const char* chemin, int drapeaux);
    int (*commande)(int fd, unsigned long requete, void* argument);
    int (*fermer)(int fd);
    int (*etat_fichier)(const char* chemin, struct stat* etat);
    std::string (*nom_groupe)(gid_t gid);  // "" when unknown

    // Direct port I/O; permission is nullptr where the machine has none.
    int (*permission)(unsigned long premier, unsigned long nombre, int permis);
    uint8_t (*entree)(uint16_t adresse);
    void (*sortie)(uint16_t adresse, uint8_t valeur);

    // The monotonic clock, and a hold until it reaches the given time.
    int64_t (*maintenant_ns)();
    void (*tenir_jusqu_a)(int64_t echeance_ns);

    // Identity.
    uid_t (*uid_effectif)();
    const char* (*variable)(const char* nom);
    // Supplementary groups of the user uid (primary gid included); -1 when
    // the user is unknown.
    int (*groupes_de)(uid_t uid, gid_t gid, std::vector<gid_t>& groupes);
    int (*fixer_groupes)(size_t nombre, const gid_t* groupes);
    int (*fixer_gid)(gid_t gid);
    int (*fixer_uid)(uid_t uid);
    uid_t (*uid_reel)();
    gid_t (*gid_reel)();
    gid_t (*gid_effectif)();
    // The password entry of uid; false when there is none.
    bool (*compte)(uid_t uid, Compte& c);
    // Sets an environment variable, or removes it when valeur is nullptr.
    int (*fixer_variable)(const char* nom, const char* valeur);
    // What the kernel told this process at exec about its rights: the
    // AT_SECURE value (not 0 for setuid, setgid, file capabilities or a
    // security module's say).
    unsigned long (*mode_securise)();
};

// The machine's own.
const Systeme& reel();

// The one the port and the privileges use: the machine's own until
// installer.
const Systeme& courant();
void installer(const Systeme& s);

}  // namespace systeme
