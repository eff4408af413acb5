#include "proprietaires_factices.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct Factice {
    dev_t dev;
    ino_t ino;
    uid_t uid;
};

constexpr int FACTICES_MAX = 16;
Factice factices[FACTICES_MAX];
int nb_factices = 0;

void corriger(struct stat* s) {
    for (int i = 0; i < nb_factices; i++)
        if (factices[i].dev == s->st_dev && factices[i].ino == s->st_ino) s->st_uid = factices[i].uid;
}

template <typename F>
F vrai(const char* nom) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nom));
}

}  // namespace

namespace proprietaires_factices {

bool attribuer(const std::string& chemin, uid_t proprietaire) {
    static auto etat = vrai<int (*)(int, const char*, struct stat*, int)>("fstatat");
    struct stat s;
    if (etat(AT_FDCWD, chemin.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return false;
    for (int i = 0; i < nb_factices; i++)
        if (factices[i].dev == s.st_dev && factices[i].ino == s.st_ino) {
            factices[i].uid = proprietaire;
            return true;
        }
    if (nb_factices == FACTICES_MAX) return false;
    factices[nb_factices++] = {s.st_dev, s.st_ino, proprietaire};
    return true;
}

void oublier() { nb_factices = 0; }

}  // namespace proprietaires_factices

extern "C" int fstat(int fd, struct stat* s) {
    static auto suite = vrai<int (*)(int, struct stat*)>("fstat");
    const int r = suite(fd, s);
    if (r == 0) corriger(s);
    return r;
}

extern "C" int fstatat(int dossier, const char* nom, struct stat* s, int drapeaux) {
    static auto suite = vrai<int (*)(int, const char*, struct stat*, int)>("fstatat");
    const int r = suite(dossier, nom, s, drapeaux);
    if (r == 0) corriger(s);
    return r;
}
