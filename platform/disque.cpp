#include "disque.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The program's mark in the names of its temporary files.
constexpr char MARQUE[] = ".eeprom9x46-";
constexpr size_t MARQUE_LONGUEUR = sizeof MARQUE - 1;
constexpr int HASARD_LONGUEUR = 6;
constexpr char SIGNES[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// ---- The named temporary file under way, for the signal handlers.

char a_nettoyer[NAME_MAX + 1];
volatile sig_atomic_t dossier_a_nettoyer = -1;
volatile sig_atomic_t nettoyage_arme = 0;

// The name is set before the file is made, so that a signal at any moment
// finds it.
void armer(int dossier, const char* nom) {
    std::strcpy(a_nettoyer, nom);
    dossier_a_nettoyer = dossier;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    nettoyage_arme = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void desarmer() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    nettoyage_arme = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// ---- Names.

void dossier_de(const char* chemin, char* dossier) {
    std::strcpy(dossier, chemin);
    char* barre = std::strrchr(dossier, '/');
    if (barre == nullptr)
        std::strcpy(dossier, ".");
    else if (barre == dossier)
        dossier[1] = 0;
    else
        *barre = 0;
}

const char* base_de(const char* chemin) {
    const char* barre = std::strrchr(chemin, '/');
    return barre ? barre + 1 : chemin;
}

bool meme_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the kernel refuses, by itself, links left by others in sticky
// folders. Read each time: it may be switched while the program runs.
bool noyau_protege() {
    int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    char valeur[4] = {0};
    ssize_t n = read(fd, valeur, sizeof valeur - 1);
    close(fd);
    return n > 0 && valeur[0] >= '1' && valeur[0] <= '9';
}

// The kernel's rule for a link met in the folder dossier: refused when the
// folder is sticky and world-writable and the link belongs neither to this
// user nor to the folder's owner.
bool lien_refuse(const struct stat& lien, const struct stat& dossier) {
    const mode_t partage = S_ISVTX | S_IWOTH;
    return (dossier.st_mode & partage) == partage && lien.st_uid != geteuid() &&
           lien.st_uid != dossier.st_uid;
}

constexpr int CHANGE = -100;  // the links led elsewhere than expected

// The folders on the way to chemin that are links themselves, each under
// the same rule (the links they lead through are the kernel's to judge).
bool chemin_refuse(const char* chemin) {
    static char prefixe[PATH_MAX], dossier[PATH_MAX];
    for (const char* barre = std::strchr(chemin + 1, '/'); barre; barre = std::strchr(barre + 1, '/')) {
        const size_t n = static_cast<size_t>(barre - chemin);
        std::memcpy(prefixe, chemin, n);
        prefixe[n] = 0;
        struct stat l, d;
        if (lstat(prefixe, &l) != 0 || !S_ISLNK(l.st_mode)) continue;
        dossier_de(prefixe, dossier);
        if (stat(dossier, &d) == 0 && lien_refuse(l, d)) return true;
    }
    return false;
}

// The link at chemin replaced by its target, a relative one taken from the
// link's folder: 0, -1 when the link cannot be read (errno says why), or
// ENAMETOOLONG.
int remplacer_par_cible(char* chemin) {
    static char lien[PATH_MAX];
    const ssize_t l = readlink(chemin, lien, sizeof lien - 1);
    if (l < 0) return -1;
    lien[l] = 0;
    size_t garde = 0;
    if (lien[0] != '/') {
        const char* barre = std::strrchr(chemin, '/');
        if (barre) garde = static_cast<size_t>(barre - chemin) + 1;
    }
    if (garde + static_cast<size_t>(l) >= PATH_MAX) return ENAMETOOLONG;
    std::memcpy(chemin + garde, lien, static_cast<size_t>(l) + 1);
    return 0;
}

// Follows the links of nom's last part one by one, as the kernel would, and
// applies the rule to each, and to the folders on the way that are links. With fin, the end must be that file (CHANGE
// otherwise); without, an end that is missing or unreachable is no failure.
int suivre_liens(const char* nom, const struct stat* fin) {
    static char courant[PATH_MAX], dossier[PATH_MAX];
    if (std::strlen(nom) >= PATH_MAX) return ENAMETOOLONG;
    std::strcpy(courant, nom);
    for (int n = 0; n < 40; n++) {
        if (chemin_refuse(courant)) return DISQUE_LIEN_REFUSE;
        struct stat s;
        if (lstat(courant, &s) != 0) return fin ? CHANGE : 0;
        if (!S_ISLNK(s.st_mode)) return fin && !meme_inode(s, *fin) ? CHANGE : 0;
        dossier_de(courant, dossier);
        struct stat d;
        if (stat(dossier, &d) == 0 && lien_refuse(s, d)) return DISQUE_LIEN_REFUSE;
        const int e = remplacer_par_cible(courant);
        if (e < 0) return fin ? CHANGE : 0;
        if (e) return e;
    }
    return fin ? CHANGE : 0;
}

// nom's final target into cible, links followed by name; for a name that
// leads nowhere yet, where the new file goes. The last target need not exist.
int resoudre(const char* nom, char* cible) {
    if (std::strlen(nom) >= PATH_MAX) return ENAMETOOLONG;
    std::strcpy(cible, nom);
    for (int n = 0; n < 40; n++) {
        struct stat s;
        if (lstat(cible, &s) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(s.st_mode)) return 0;
        const int e = remplacer_par_cible(cible);
        if (e < 0) return errno;
        if (e) return e;
    }
    return ELOOP;
}

void chemin_proc(int fd, char* proc, size_t taille) { std::snprintf(proc, taille, "/proc/self/fd/%d", fd); }

bool proc_present() { return access("/proc/self/fd", X_OK) == 0; }

// ".NMC9346.TXT.eeprom9x46-a8Zq0T": hidden, marked, six random letters or
// digits; a long base is cut so that the whole stays a valid name.
void nom_temporaire(const char* base, char* temporaire) {
    static unsigned compteur = 0;
    unsigned char hasard[HASARD_LONGUEUR];
    if (getrandom(hasard, sizeof hasard, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof hasard)) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        unsigned long v = static_cast<unsigned long>(t.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 16) ^
                          (++compteur * 2654435761u);
        for (unsigned char& h : hasard) {
            h = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ul + 1442695040888963407ul;
            h ^= static_cast<unsigned char>(v >> 56);
        }
    }
    size_t n = std::strlen(base);
    const size_t place = NAME_MAX - 1 - MARQUE_LONGUEUR - HASARD_LONGUEUR;
    if (n > place) n = place;
    size_t i = 0;
    temporaire[i++] = '.';
    std::memcpy(temporaire + i, base, n);
    i += n;
    std::memcpy(temporaire + i, MARQUE, MARQUE_LONGUEUR);
    i += MARQUE_LONGUEUR;
    for (unsigned char h : hasard) temporaire[i++] = SIGNES[h % (sizeof SIGNES - 1)];
    temporaire[i] = 0;
}

// A name that only this program makes: a dot, something, the mark, six
// letters or digits.
bool est_temporaire(const char* nom) {
    const size_t n = std::strlen(nom);
    if (nom[0] != '.' || n < 2 + MARQUE_LONGUEUR + HASARD_LONGUEUR) return false;
    const char* marque = nom + n - HASARD_LONGUEUR - MARQUE_LONGUEUR;
    if (std::memcmp(marque, MARQUE, MARQUE_LONGUEUR) != 0) return false;
    for (const char* c = marque + MARQUE_LONGUEUR; *c; c++)
        if (std::strchr(SIGNES, *c) == nullptr) return false;
    return true;
}

// ---- What a name leads to.

// A descriptor that cannot act on what nom leads to (links followed by the
// kernel), checked against the rule on links when the kernel does not apply
// it. -1 with the failure; ENOENT when nothing is there.
int ouvrir_cible(const char* nom, struct stat* s, int* erreur) {
    for (int essai = 0; essai < 100; essai++) {
        int fd = open(nom, O_PATH | O_CLOEXEC);
        if (fd < 0) {
            int e = errno;
            // The kernel's own refusal of a link is an EACCES: said as such.
            if ((e == EACCES || e == ENOENT) && (e == EACCES || !noyau_protege()) &&
                suivre_liens(nom, nullptr) == DISQUE_LIEN_REFUSE)
                e = DISQUE_LIEN_REFUSE;
            *erreur = e;
            return -1;
        }
        if (fstat(fd, s) != 0) {
            *erreur = errno;
            close(fd);
            return -1;
        }
        if (noyau_protege()) return fd;
        int e = suivre_liens(nom, s);
        if (e == 0) return fd;
        close(fd);
        if (e != CHANGE) {
            *erreur = e;
            return -1;
        }
        // The links moved between the open and the check: again.
    }
    *erreur = EAGAIN;  // they never stood still: nothing is followed
    return -1;
}

// Opens again what an O_PATH descriptor holds: through /proc, never by the
// name, which may lead elsewhere by now.
int rouvrir(int chemin, const struct stat* s, const char* nom, int drapeaux, int* erreur) {
    char proc[40];
    chemin_proc(chemin, proc, sizeof proc);
    int fd = open(proc, drapeaux | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT && !proc_present()) fd = open(nom, drapeaux | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *erreur = errno;
        return -1;
    }
    struct stat r;
    if (fstat(fd, &r) != 0 || !meme_inode(r, *s)) {
        close(fd);
        *erreur = DISQUE_PAS_ORDINAIRE;
        return -1;
    }
    return fd;
}

// Where the file goes: a descriptor of the final target's folder, held for
// the whole save, and the name in it; the target's descriptor when it exists.
struct Place {
    int dossier = -1;
    int cible = -1;  // O_PATH, -1 when nothing is there yet
    struct stat ancien;
    char base[NAME_MAX + 1];
};

void liberer(Place& p) {
    if (p.cible >= 0) close(p.cible);
    if (p.dossier >= 0) close(p.dossier);
    p.cible = p.dossier = -1;
}

// The folder where nom's links end, opened as a path, nom's final target
// left in cible: the descriptor, or -1 with the reason in *e.
int ouvrir_dossier_final(const char* nom, char* cible, int* e) {
    static char dossier[PATH_MAX];
    if ((*e = resoudre(nom, cible)) != 0) return -1;
    dossier_de(cible, dossier);
    const int d = open(dossier, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) *e = errno;
    return d;
}

// The folder of the path chemin and its last part, opened and checked to
// hold the file *s (without s, to hold nothing by that name).
int ouvrir_dossier(const char* chemin, const struct stat* s, Place& p) {
    static char dossier[PATH_MAX];
    const char* base = base_de(chemin);
    if (std::strlen(base) > NAME_MAX) return ENAMETOOLONG;
    if (*base == 0) return DISQUE_PAS_ORDINAIRE;
    dossier_de(chemin, dossier);
    int d = open(dossier, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return errno;
    struct stat l;
    bool present = fstatat(d, base, &l, AT_SYMLINK_NOFOLLOW) == 0;
    if (s ? !present || !meme_inode(l, *s) : present) {
        close(d);
        return CHANGE;
    }
    std::strcpy(p.base, base);
    p.dossier = d;
    return 0;
}

int placer(const char* nom, Place& p) {
    static char cible[PATH_MAX];
    for (int essai = 0; essai < 5; essai++) {
        int e = 0;
        p.cible = ouvrir_cible(nom, &p.ancien, &e);
        if (p.cible >= 0) {
            if (!S_ISREG(p.ancien.st_mode)) {
                liberer(p);
                return DISQUE_PAS_ORDINAIRE;
            }
            // The kernel's own name for it; by the links' names where /proc
            // is missing. Either is checked to hold the same file.
            char proc[40];
            chemin_proc(p.cible, proc, sizeof proc);
            ssize_t n = readlink(proc, cible, sizeof cible - 1);
            if (n > 0 && cible[0] == '/') {
                cible[n] = 0;
                e = ouvrir_dossier(cible, &p.ancien, p);
            } else {
                e = CHANGE;
            }
            // The kernel's name may not be reachable from here (a folder on
            // the way that this user may not search): by the links' names.
            if (e != 0 && (e = resoudre(nom, cible)) == 0) e = ouvrir_dossier(cible, &p.ancien, p);
        } else if (e == ENOENT) {
            // Nothing there, the links on the way being allowed: the new
            // file goes where they point.
            if ((e = resoudre(nom, cible)) == 0) e = ouvrir_dossier(cible, nullptr, p);
        } else {
            return e;
        }
        if (e == 0) return 0;
        liberer(p);
        if (e != CHANGE) return e;
    }
    return EAGAIN;
}

// ---- Content.

int tout_ecrire(int fd, const void* octets, size_t taille) {
    const char* p = static_cast<const char*>(octets);
    while (taille > 0) {
        ssize_t n = write(fd, p, taille);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        p += n;
        taille -= static_cast<size_t>(n);
    }
    return 0;
}

// The new file gets the old one's owner, group and mode, then its content,
// on disk.
int remplir(int fd, const struct stat* ancien, const void* octets, size_t taille) {
    if (ancien) {
        struct stat neuf;
        if (fstat(fd, &neuf) == 0 && (neuf.st_uid != ancien->st_uid || neuf.st_gid != ancien->st_gid)) {
            // Only a privileged process may give a file away; anyone may keep
            // the group among their own. Neither is required.
            int garde = fchown(fd, ancien->st_uid, ancien->st_gid);
            if (garde != 0) garde = fchown(fd, static_cast<uid_t>(-1), ancien->st_gid);
            (void)garde;
        }
        if (fchmod(fd, ancien->st_mode & 07777) != 0) return errno;
    }
    if (int e = tout_ecrire(fd, octets, taille)) return e;
    if (fsync(fd) != 0) return errno;
    return 0;
}

// A file locked by another process is not ours to replace.
int libre(const Place& p, const char* nom) {
    int e = 0;
    int autre = rouvrir(p.cible, &p.ancien, nom, O_RDONLY | O_NONBLOCK, &e);
    if (autre < 0) return 0;
    e = flock(autre, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    close(autre);
    return e == EWOULDBLOCK ? EWOULDBLOCK : 0;
}

// Whether this user may write the target, as an open for writing would
// decide, without opening it.
int inscriptible(const Place& p) {
    char proc[40];
    chemin_proc(p.cible, proc, sizeof proc);
    if (faccessat(AT_FDCWD, proc, W_OK, AT_EACCESS) == 0) return 0;
    if (errno != ENOENT || proc_present()) return errno;
    return faccessat(p.dossier, p.base, W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

void synchroniser_dossier(int dossier) {
    int d = openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        fsync(d);
        close(d);
    }
}

// A folder that was removed (the current one, say) takes no new file, and
// the kernel says so as EPERM or EACCES on some filesystems: it is a folder
// that is not there.
int echec_dans(int dossier, int e) {
    struct stat d;
    if (fstat(dossier, &d) == 0 && d.st_nlink == 0) return ENOENT;
    return e;
}

// What open(O_TMPFILE) says when the kernel or the filesystem lacks it.
bool sans_fichier_anonyme(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

// The unnamed file gets a name beside its target. Returns 0, or the failure
// with nothing left; ENOENT when /proc is not there to name it.
int nommer(int fd, int dossier, const char* base, char* temporaire) {
    char proc[40];
    chemin_proc(fd, proc, sizeof proc);
    for (int essai = 0;; essai++) {
        nom_temporaire(base, temporaire);
        armer(dossier, temporaire);
        int r = linkat(AT_FDCWD, proc, dossier, temporaire, AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT) r = linkat(fd, "", dossier, temporaire, AT_EMPTY_PATH);
        if (r == 0) return 0;
        int e = errno;
        desarmer();
        if (e != EEXIST || essai == 20) return e;
    }
}

// A named temporary file beside its target, for filesystems without unnamed
// ones; locked at once. Returns the descriptor, or -1 with the failure in
// *erreur.
int creer_nomme(int dossier, const char* base, char* temporaire, int* erreur) {
    for (int essai = 0;; essai++) {
        nom_temporaire(base, temporaire);
        armer(dossier, temporaire);
        int fd = openat(dossier, temporaire, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                        0666);
        if (fd >= 0) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
            *erreur = errno;
            close(fd);
            unlinkat(dossier, temporaire, 0);
            desarmer();
            return -1;
        }
        *erreur = errno;
        desarmer();
        if (*erreur != EEXIST || essai == 20) return -1;
    }
}

// Our temporary files in the folder that no live program holds: a killed
// save's leftovers. Only regular files of that name; the one in use is
// locked by its program.
void balayer(int dossier) {
    int d = openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    DIR* liste = fdopendir(d);
    if (liste == nullptr) {
        close(d);
        return;
    }
    while (struct dirent* entree = readdir(liste)) {
        if (!est_temporaire(entree->d_name)) continue;
        const int drapeaux = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int f = openat(dossier, entree->d_name, O_RDONLY | drapeaux);
        if (f < 0 && errno == EACCES) f = openat(dossier, entree->d_name, O_WRONLY | drapeaux);
        if (f < 0) continue;
        struct stat s, l;
        if (fstat(f, &s) == 0 && S_ISREG(s.st_mode) && flock(f, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dossier, entree->d_name, &l, AT_SYMLINK_NOFOLLOW) == 0 && meme_inode(s, l))
            unlinkat(dossier, entree->d_name, 0);
        close(f);
    }
    closedir(liste);
}

}  // namespace

int disque_ouvrir_chemin(const char* nom, struct stat* s, int* erreur) {
    return ouvrir_cible(nom, s, erreur);
}

int disque_rouvrir(int chemin, const struct stat* s, const char* nom, int drapeaux, int* erreur) {
    return rouvrir(chemin, s, nom, drapeaux, erreur);
}

int disque_verifier_liens(const char* nom, const struct stat* s) {
    int e = suivre_liens(nom, s);
    return e == CHANGE ? EAGAIN : e;
}

int disque_ouvrir_lecture(const char* nom, int* erreur) {
    // Looked at through a descriptor that cannot act on it: opening a device
    // may. Then opened through that descriptor, so a name swapped meanwhile
    // changes nothing.
    struct stat s;
    int chemin = ouvrir_cible(nom, &s, erreur);
    if (chemin < 0) return -1;
    if (!S_ISREG(s.st_mode)) {
        close(chemin);
        *erreur = DISQUE_PAS_ORDINAIRE;
        return -1;
    }
    int fd = rouvrir(chemin, &s, nom, O_RDONLY | O_NONBLOCK, erreur);
    close(chemin);
    if (fd < 0) return -1;
    int drapeaux = fcntl(fd, F_GETFL);
    if (drapeaux >= 0) fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
    *erreur = 0;
    return fd;
}

int disque_remplacer(const char* nom, const void* octets, size_t taille, int options,
                     int* verrou) {
    static char temporaire[NAME_MAX + 1];
    disque_ignorer_sigxfsz();
    Place p;
    if (int e = placer(nom, p)) return e;
    const bool existe = p.cible >= 0;
    if (existe) {
        if (options & DISQUE_GARDER_PROTEGE) {
            // A file whose mode lets nobody write it stays as the operator
            // made it, even for root; so does one this user may not write.
            int e = (p.ancien.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? DISQUE_PROTEGE : inscriptible(p);
            if (e != 0) {
                liberer(p);
                return e;
            }
        }
        if (verrou && *verrou < 0)
            if (int e = libre(p, nom)) {
                liberer(p);
                return e;
            }
    }
    if (options & DISQUE_BALAYER) balayer(p.dossier);
    const struct stat* modele = existe ? &p.ancien : nullptr;

    int fd = openat(p.dossier, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    int e = fd < 0 ? echec_dans(p.dossier, errno) : 0;
    if (fd < 0 && !sans_fichier_anonyme(e)) {
        liberer(p);
        return e;
    }
    if (fd >= 0) {
        // Locked before it is named: where the caller keeps its file locked,
        // the lock is there from the moment the file can be seen; so is the
        // mark that keeps a sweep of another program away.
        e = remplir(fd, modele, octets, taille);
        if (e == 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) e = errno;
        if (e == 0) e = nommer(fd, p.dossier, p.base, temporaire);
        if (e != 0) close(fd);
        if (e == ENOENT) {
            fd = -1;  // no /proc to name it by: a named file after all
        } else if (e != 0) {
            liberer(p);
            return e;
        }
    }
    if (fd < 0) {
        fd = creer_nomme(p.dossier, p.base, temporaire, &e);
        if (fd < 0) {
            e = echec_dans(p.dossier, e);
            liberer(p);
            return e;
        }
        e = remplir(fd, modele, octets, taille);
        if (e != 0) {
            close(fd);
            unlinkat(p.dossier, temporaire, 0);
            desarmer();
            liberer(p);
            return e;
        }
    }

    // The only moments the temporary file has a name: between its link or
    // creation and this rename.
    if (renameat(p.dossier, temporaire, p.dossier, p.base) != 0) {
        e = echec_dans(p.dossier, errno);
        close(fd);
        unlinkat(p.dossier, temporaire, 0);
        desarmer();
        liberer(p);
        return e;
    }
    desarmer();
    synchroniser_dossier(p.dossier);
    liberer(p);

    if (verrou) {
        if (*verrou >= 0) close(*verrou);
        *verrou = fd;
    } else {
        close(fd);
    }
    return 0;
}

void disque_ignorer_sigxfsz() {
    struct sigaction avant;
    if (sigaction(SIGXFSZ, nullptr, &avant) == 0 && avant.sa_handler == SIG_DFL &&
        !(avant.sa_flags & SA_SIGINFO))
        std::signal(SIGXFSZ, SIG_IGN);
}

int disque_ecrire_tout(int fd, const void* octets, size_t taille) {
    disque_ignorer_sigxfsz();
    return tout_ecrire(fd, octets, taille);
}

int disque_essayer(const char* nom) {
    static char cible[PATH_MAX], temporaire[NAME_MAX + 1];
    Place p;
    // Any file, regular or not, the folder of which takes one.
    int e = 0;
    p.cible = ouvrir_cible(nom, &p.ancien, &e);
    if (p.cible < 0 && e != ENOENT) return e;
    if (p.cible >= 0) {
        close(p.cible);
        p.cible = -1;
    }
    p.dossier = ouvrir_dossier_final(nom, cible, &e);
    if (p.dossier < 0) return e;
    int fd = openat(p.dossier, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        liberer(p);
        return 0;
    }
    if (!sans_fichier_anonyme(errno)) {
        e = echec_dans(p.dossier, errno);
        liberer(p);
        return e;
    }
    fd = creer_nomme(p.dossier, base_de(cible), temporaire, &e);
    if (fd < 0) e = echec_dans(p.dossier, e);
    if (fd >= 0) {
        close(fd);
        unlinkat(p.dossier, temporaire, 0);
        desarmer();
    }
    liberer(p);
    return fd < 0 ? e : 0;
}

int disque_balayer(const char* nom) {
    static char cible[PATH_MAX];
    int e = 0;
    const int d = ouvrir_dossier_final(nom, cible, &e);
    if (d < 0) return e;
    balayer(d);
    close(d);
    return 0;
}

void disque_nettoyer() {
    if (nettoyage_arme) unlinkat(dossier_a_nettoyer, a_nettoyer, 0);
}

const char* disque_texte(int erreur) {
    switch (erreur) {
        case DISQUE_PAS_ORDINAIRE: return "not a regular file";
        case DISQUE_PROTEGE: return "read-only file";
        case DISQUE_LIEN_REFUSE: return "a symbolic link of another user in a shared folder";
        case EWOULDBLOCK: return "in use by another program";
        default: return std::strerror(erreur);
    }
}
