// The machine's own calls behind the Systeme table.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define EEPROM9X46_PORT_DIRECT 1
#endif

#include "systeme.h"

namespace systeme {
namespace {

int ouvrir(const char* chemin, int drapeaux) { return open(chemin, drapeaux); }
int commande(int fd, unsigned long requete, void* argument) { return ioctl(fd, requete, argument); }
int fermer(int fd) { return close(fd); }
int etat_fichier(const char* chemin, struct stat* etat) { return stat(chemin, etat); }

std::string nom_groupe(gid_t gid) {
    const group* g = getgrgid(gid);
    return g && g->gr_name ? std::string(g->gr_name) : std::string();
}

#ifdef EEPROM9X46_PORT_DIRECT
// A bare system call: it also runs between fork and exec of the editor,
// where only async-signal-safe calls may.
int permission(unsigned long premier, unsigned long nombre, int permis) {
    return static_cast<int>(syscall(SYS_ioperm, premier, nombre, permis));
}
uint8_t entree(uint16_t adresse) { return inb(adresse); }
void sortie(uint16_t adresse, uint8_t valeur) { outb(valeur, adresse); }
#else
uint8_t entree(uint16_t) { return 0xFF; }
void sortie(uint16_t, uint8_t) {}
#endif

int64_t maintenant_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A microsecond is far below what a sleep can do: spin on the clock.
void tenir_jusqu_a(int64_t echeance_ns) {
    while (maintenant_ns() < echeance_ns) {
    }
}

uid_t uid_effectif() { return geteuid(); }
const char* variable(const char* nom) { return std::getenv(nom); }

int groupes_de(uid_t uid, gid_t gid, std::vector<gid_t>& groupes) {
    const passwd* p = getpwuid(uid);
    if (!p || !p->pw_name) return -1;
    int nombre = 32;
    for (;;) {
        groupes.assign(static_cast<size_t>(nombre), 0);
        int n = nombre;
        if (getgrouplist(p->pw_name, gid, groupes.data(), &n) >= 0) {
            groupes.resize(static_cast<size_t>(n));
            return 0;
        }
        if (n <= nombre) return -1;
        nombre = n;
    }
}

int fixer_groupes(size_t nombre, const gid_t* groupes) { return setgroups(nombre, groupes); }
int fixer_gid(gid_t gid) { return setgid(gid); }
int fixer_uid(uid_t uid) { return setuid(uid); }
uid_t uid_reel() { return getuid(); }
gid_t gid_reel() { return getgid(); }
gid_t gid_effectif() { return getegid(); }

bool compte(uid_t uid, Compte& c) {
    const long conseil = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> tampon(conseil > 0 ? static_cast<size_t>(conseil) : 1024);
    for (;;) {
        passwd p;
        passwd* trouve = nullptr;
        const int e = getpwuid_r(uid, &p, tampon.data(), tampon.size(), &trouve);
        if (e == ERANGE && tampon.size() < (size_t(1) << 20)) {
            tampon.resize(tampon.size() * 2);
            continue;
        }
        if (e != 0 || trouve == nullptr) return false;
        c.nom = p.pw_name ? p.pw_name : "";
        c.dossier = p.pw_dir ? p.pw_dir : "";
        c.interpreteur = p.pw_shell ? p.pw_shell : "";
        return true;
    }
}

int fixer_variable(const char* nom, const char* valeur) {
    return valeur ? setenv(nom, valeur, 1) : unsetenv(nom);
}

unsigned long mode_securise() { return getauxval(AT_SECURE); }

const Systeme machine = {
    "/proc",
    "/dev",
    ouvrir,
    commande,
    fermer,
    etat_fichier,
    nom_groupe,
#ifdef EEPROM9X46_PORT_DIRECT
    permission,
#else
    nullptr,
#endif
    entree,
    sortie,
    maintenant_ns,
    tenir_jusqu_a,
    uid_effectif,
    variable,
    groupes_de,
    fixer_groupes,
    fixer_gid,
    fixer_uid,
    uid_reel,
    gid_reel,
    gid_effectif,
    compte,
    fixer_variable,
    mode_securise,
};

}  // namespace

const Systeme& reel() { return machine; }

namespace {
Systeme installe;
bool systeme_installe = false;
}  // namespace

const Systeme& courant() { return systeme_installe ? installe : machine; }

void installer(const Systeme& s) {
    installe = s;
    systeme_installe = true;
}

}  // namespace systeme
