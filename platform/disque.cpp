#include "disque.h"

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

// ---- The named temporary file under way, for the signal handlers.

char a_nettoyer[PATH_MAX];
volatile sig_atomic_t nettoyage_arme = 0;

// The name is set before the file is made, so that a signal at any moment
// finds it.
void armer(const char* chemin) {
    std::strcpy(a_nettoyer, chemin);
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

// nom's final target into cible: symbolic links followed, each relative one
// from the folder of the link. The last target need not exist.
int resoudre(const char* nom, char* cible) {
    if (std::strlen(nom) >= PATH_MAX) return ENAMETOOLONG;
    std::strcpy(cible, nom);
    for (int n = 0; n < 40; n++) {
        struct stat s;
        if (lstat(cible, &s) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(s.st_mode)) return 0;
        char lien[PATH_MAX];
        ssize_t l = readlink(cible, lien, sizeof lien - 1);
        if (l < 0) return errno;
        lien[l] = 0;
        size_t garde = 0;
        if (lien[0] != '/') {
            const char* barre = std::strrchr(cible, '/');
            if (barre) garde = static_cast<size_t>(barre - cible) + 1;
        }
        if (garde + static_cast<size_t>(l) >= PATH_MAX) return ENAMETOOLONG;
        std::memcpy(cible + garde, lien, static_cast<size_t>(l) + 1);
    }
    return ELOOP;
}

void dossier_de(const char* cible, char* dossier) {
    std::strcpy(dossier, cible);
    char* barre = std::strrchr(dossier, '/');
    if (barre == nullptr)
        std::strcpy(dossier, ".");
    else if (barre == dossier)
        dossier[1] = 0;
    else
        *barre = 0;
}

// cible and six random letters or digits: "NMC9346.TXT.a8Zq0T".
int nom_temporaire(const char* cible, char* temporaire) {
    static const char signes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned compteur = 0;
    size_t n = std::strlen(cible);
    if (n + 8 > PATH_MAX) return ENAMETOOLONG;
    unsigned char hasard[6];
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
    std::memcpy(temporaire, cible, n);
    temporaire[n] = '.';
    for (int i = 0; i < 6; i++) temporaire[n + 1 + i] = signes[hasard[i] % (sizeof signes - 1)];
    temporaire[n + 7] = 0;
    return 0;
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
int libre(const char* cible) {
    int autre = open(cible, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (autre < 0) return 0;
    int e = flock(autre, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    close(autre);
    return e == EWOULDBLOCK ? EWOULDBLOCK : 0;
}

void synchroniser_dossier(const char* dossier) {
    int d = open(dossier, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        fsync(d);
        close(d);
    }
}

// What open(O_TMPFILE) says when the kernel or the filesystem lacks it.
bool sans_fichier_anonyme(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

// The unnamed file gets a name beside its target. Returns 0, or the failure
// with nothing left; ENOENT when /proc is not there to name it.
int nommer(int fd, const char* cible, char* temporaire) {
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int essai = 0;; essai++) {
        if (int e = nom_temporaire(cible, temporaire)) return e;
        armer(temporaire);
        int r = linkat(AT_FDCWD, proc, AT_FDCWD, temporaire, AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT) r = linkat(fd, "", AT_FDCWD, temporaire, AT_EMPTY_PATH);
        if (r == 0) return 0;
        int e = errno;
        desarmer();
        if (e != EEXIST || essai == 20) return e;
    }
}

// A named temporary file beside its target, for filesystems without unnamed
// ones. Returns the descriptor, or -1 with the failure in *erreur.
int creer_nomme(const char* cible, char* temporaire, int* erreur) {
    for (int essai = 0;; essai++) {
        if ((*erreur = nom_temporaire(cible, temporaire)) != 0) return -1;
        armer(temporaire);
        int fd = open(temporaire, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return fd;
        *erreur = errno;
        desarmer();
        if (*erreur != EEXIST || essai == 20) return -1;
    }
}

}  // namespace

int disque_ouvrir_lecture(const char* nom, int* erreur) {
    // Looked at before it is opened: opening a device may act on it.
    struct stat s;
    if (stat(nom, &s) != 0) {
        *erreur = errno;
        return -1;
    }
    if (!S_ISREG(s.st_mode)) {
        *erreur = DISQUE_PAS_ORDINAIRE;
        return -1;
    }
    int fd = open(nom, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *erreur = errno;
        return -1;
    }
    // It may have been swapped for something else in between.
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        close(fd);
        *erreur = DISQUE_PAS_ORDINAIRE;
        return -1;
    }
    int drapeaux = fcntl(fd, F_GETFL);
    if (drapeaux >= 0) fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
    *erreur = 0;
    return fd;
}

int disque_remplacer(const char* nom, const void* octets, size_t taille, int options,
                     int* verrou) {
    static char cible[PATH_MAX], dossier[PATH_MAX], temporaire[PATH_MAX];
    disque_ignorer_sigxfsz();
    if (int e = resoudre(nom, cible)) return e;
    dossier_de(cible, dossier);

    struct stat ancien;
    bool existe = stat(cible, &ancien) == 0;
    if (!existe && errno != ENOENT) return errno;
    if (existe) {
        if (!S_ISREG(ancien.st_mode)) return DISQUE_PAS_ORDINAIRE;
        if (options & DISQUE_GARDER_PROTEGE) {
            // A file whose mode lets nobody write it stays as the operator
            // made it, even for root; so does one this user may not write.
            if ((ancien.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return DISQUE_PROTEGE;
            if (faccessat(AT_FDCWD, cible, W_OK, AT_EACCESS) != 0) return errno;
        }
        if (verrou && *verrou < 0)
            if (int e = libre(cible)) return e;
    }
    const struct stat* modele = existe ? &ancien : nullptr;

    int fd = open(dossier, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    int e = fd < 0 ? errno : 0;
    if (fd < 0 && !sans_fichier_anonyme(e)) return e;
    if (fd >= 0) {
        // Locked before it is named: where the caller keeps its file locked,
        // the lock is there from the moment the file can be seen.
        e = remplir(fd, modele, octets, taille);
        if (e == 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) e = errno;
        if (e == 0) e = nommer(fd, cible, temporaire);
        if (e != 0) close(fd);
        if (e == ENOENT) {
            fd = -1;  // no /proc to name it by: a named file after all
        } else if (e != 0) {
            return e;
        }
    }
    if (fd < 0) {
        fd = creer_nomme(cible, temporaire, &e);
        if (fd < 0) return e;
        e = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (e == 0) e = remplir(fd, modele, octets, taille);
        if (e != 0) {
            close(fd);
            unlink(temporaire);
            desarmer();
            return e;
        }
    }

    // The only moments the temporary file has a name: between its link or
    // creation and this rename.
    if (rename(temporaire, cible) != 0) {
        e = errno;
        close(fd);
        unlink(temporaire);
        desarmer();
        return e;
    }
    desarmer();
    synchroniser_dossier(dossier);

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

int disque_essayer(const char* nom) {
    static char cible[PATH_MAX], dossier[PATH_MAX], temporaire[PATH_MAX];
    if (int e = resoudre(nom, cible)) return e;
    dossier_de(cible, dossier);
    int fd = open(dossier, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return 0;
    }
    if (!sans_fichier_anonyme(errno)) return errno;
    int e = 0;
    fd = creer_nomme(cible, temporaire, &e);
    if (fd < 0) return e;
    close(fd);
    unlink(temporaire);
    desarmer();
    return 0;
}

void disque_nettoyer() {
    if (nettoyage_arme) unlink(a_nettoyer);
}

const char* disque_texte(int erreur) {
    switch (erreur) {
        case DISQUE_PAS_ORDINAIRE: return "not a regular file";
        case DISQUE_PROTEGE: return "read-only file";
        case EWOULDBLOCK: return "in use by another program";
        default: return std::strerror(erreur);
    }
}
