// The save where the filesystem has no unnamed files, the moments a
// temporary file has a name, a rename that fails, the folder synced after
// it, the load's size limit, the files beside the register file, and a
// system without /proc. This program stands in front of the C library's
// open, fsync, rename, read, access and linkat, to refuse O_TMPFILE as such
// a filesystem does, to raise SIGTERM at the worst moment, to make a rename
// fail, to see what is synced, read and named, to hide /proc and to swap a
// name just before it is opened again.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdarg>
#include <climits>
#include <cstring>
#include <string>

#include "dossier_temporaire.h"
#include "imagefile/fichier9x46.h"
#include "platform/disque/disque.h"
#include "state/etat9x46.h"

namespace {

bool refuser_fichier_anonyme = false;
int fichiers_nommes = 0;     // temporary files created by name
bool terme_au_fsync = false;   // SIGTERM when the new content is synced
bool terme_au_rename = false;  // SIGTERM as the temporary file is to take the old one's place
bool rename_en_echec = false;  // the rename fails (EIO), as on a failing disk
bool renomme = false;          // a rename went through
ino_t dossier_synchronise = 0;  // the folder fsync'ed after the rename, by its inode
int lectures = 0;              // reads of the register file being loaded
int grandir = -1;              // where set, a byte is added through it before the first read
bool sans_proc = false;        // /proc/self/fd is not there
std::string echanger_par;      // where set, renamed over NMC9346.TXT as it is opened again by name
std::string dernier_nomme;     // the last temporary file created by name

bool dans_proc(const char* nom) { return sans_proc && std::strncmp(nom, "/proc/self/fd", 13) == 0; }

template <typename F>
F vrai(const char* nom) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nom));
}

// What open and openat do first: false (with errno) when the open is to be
// refused as such a filesystem would, else a temporary file made by name
// counted.
bool avant_ouverture(const char* nom, int drapeaux) {
    if (refuser_fichier_anonyme && (drapeaux & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return false;
    }
    if (dans_proc(nom)) {
        errno = ENOENT;
        return false;
    }
    if ((drapeaux & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && std::strstr(nom, ".TXT.")) fichiers_nommes++;
    if ((drapeaux & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && std::strstr(nom, ".eeprom9x46-"))
        dernier_nomme = nom;
    // Another program's swap, between the look and the open that follows it.
    if (!echanger_par.empty() && !(drapeaux & O_PATH) && std::strcmp(nom, "NMC9346.TXT") == 0) {
        static auto renommer = vrai<int (*)(int, const char*, int, const char*)>("renameat");
        renommer(AT_FDCWD, echanger_par.c_str(), AT_FDCWD, nom);
        echanger_par.clear();
    }
    return true;
}

}  // namespace

extern "C" int open(const char* nom, int drapeaux, ...) {
    va_list a;
    va_start(a, drapeaux);
    mode_t mode = static_cast<mode_t>(va_arg(a, int));
    va_end(a);
    if (!avant_ouverture(nom, drapeaux)) return -1;
    static auto suite = vrai<int (*)(const char*, int, ...)>("open");
    return suite(nom, drapeaux, mode);
}

extern "C" int openat(int dossier, const char* nom, int drapeaux, ...) {
    va_list a;
    va_start(a, drapeaux);
    mode_t mode = static_cast<mode_t>(va_arg(a, int));
    va_end(a);
    if (!avant_ouverture(nom, drapeaux)) return -1;
    static auto suite = vrai<int (*)(int, const char*, int, ...)>("openat");
    return suite(dossier, nom, drapeaux, mode);
}

// The checked forms that an open without a mode compiles to.
extern "C" int __open_2(const char* nom, int drapeaux) {
    if (!avant_ouverture(nom, drapeaux)) return -1;
    static auto suite = vrai<int (*)(const char*, int)>("__open_2");
    return suite(nom, drapeaux);
}

extern "C" int __openat_2(int dossier, const char* nom, int drapeaux) {
    if (!avant_ouverture(nom, drapeaux)) return -1;
    static auto suite = vrai<int (*)(int, const char*, int)>("__openat_2");
    return suite(dossier, nom, drapeaux);
}

extern "C" int access(const char* nom, int mode) {
    if (dans_proc(nom)) {
        errno = ENOENT;
        return -1;
    }
    static auto suite = vrai<int (*)(const char*, int)>("access");
    return suite(nom, mode);
}

extern "C" int faccessat(int dossier, const char* nom, int mode, int drapeaux) {
    if (dans_proc(nom)) {
        errno = ENOENT;
        return -1;
    }
    static auto suite = vrai<int (*)(int, const char*, int, int)>("faccessat");
    return suite(dossier, nom, mode, drapeaux);
}

extern "C" int linkat(int de, const char* avant, int vers, const char* apres, int drapeaux) {
    if (dans_proc(avant)) {
        errno = ENOENT;
        return -1;
    }
    static auto suite = vrai<int (*)(int, const char*, int, const char*, int)>("linkat");
    return suite(de, avant, vers, apres, drapeaux);
}

extern "C" int fsync(int fd) {
    if (terme_au_fsync) raise(SIGTERM);
    struct stat s;
    if (renomme && fstat(fd, &s) == 0 && S_ISDIR(s.st_mode)) dossier_synchronise = s.st_ino;
    static auto suite = vrai<int (*)(int)>("fsync");
    return suite(fd);
}

extern "C" ssize_t read(int fd, void* octets, size_t n) {
    static auto suite = vrai<ssize_t (*)(int, void*, size_t)>("read");
    if (fd >= 0 && fd == fichier9x46) {
        if (lectures++ == 0 && grandir >= 0) {
            static auto ecrire = vrai<ssize_t (*)(int, const void*, size_t)>("write");
            if (ecrire(grandir, " ", 1) != 1) std::abort();
        }
    }
    return suite(fd, octets, n);
}

extern "C" int rename(const char* avant, const char* apres) {
    if (terme_au_rename) raise(SIGTERM);
    static auto suite = vrai<int (*)(const char*, const char*)>("rename");
    return suite(avant, apres);
}

extern "C" int renameat(int de, const char* avant, int vers, const char* apres) {
    if (terme_au_rename) raise(SIGTERM);
    if (rename_en_echec) {
        errno = EIO;
        return -1;
    }
    static auto suite = vrai<int (*)(int, const char*, int, const char*)>("renameat");
    const int r = suite(de, avant, vers, apres);
    if (r == 0) renomme = true;
    return r;
}

namespace {

const std::string ANCIEN = "$1111\r\n$2222\r\n";

// The program's handler, as far as files go.
void sur_terme(int) {
    disque_nettoyer();
    _exit(0);
}

class Repli : public DossierTemporaire {
protected:
    void SetUp() override {
        DossierTemporaire::SetUp();
        for (uint16_t& r : buffer9x46) r = 0x0F0F;
        ChoisirType9x46(TYPE_NMC9346);
        refuser_fichier_anonyme = false;
        fichiers_nommes = 0;
        terme_au_fsync = terme_au_rename = false;
        rename_en_echec = renomme = false;
        dossier_synchronise = 0;
        lectures = 0;
        grandir = -1;
        sans_proc = false;
        echanger_par.clear();
        dernier_nomme.clear();
    }
    void TearDown() override {
        refuser_fichier_anonyme = false;
        sans_proc = false;
        echanger_par.clear();
        terme_au_fsync = terme_au_rename = rename_en_echec = false;
        if (grandir >= 0) close(grandir);
        grandir = -1;
        DossierTemporaire::TearDown();
    }
    static std::string nouveau() {
        std::string t;
        for (int n = 0; n < 64; n++) t += "$0F0F\r\n";
        return t;
    }
    // Runs corps in a child whose SIGTERM ends as the program's does; its
    // exit status (0 when the signal came).
    static int enfant_termine(void (*corps)()) {
        pid_t pid = fork();
        if (pid == 0) {
            signal(SIGTERM, sur_terme);
            alarm(10);
            corps();
            _exit(1);  // the signal never came
        }
        int statut = 0;
        waitpid(pid, &statut, 0);
        return WIFEXITED(statut) ? WEXITSTATUS(statut) : 100 + WTERMSIG(statut);
    }
};

TEST_F(Repli, SansFichierAnonymeUnFichierNommeSert) {
    ecrire("NMC9346.TXT", ANCIEN);
    chmod("NMC9346.TXT", 0604);
    refuser_fichier_anonyme = true;
    ASSERT_EQ(SauverData(), 1);
    EXPECT_EQ(fichiers_nommes, 1);
    EXPECT_EQ(lire("NMC9346.TXT"), nouveau());
    EXPECT_EQ(mode("NMC9346.TXT"), 0604u);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});

    // And with them, none.
    refuser_fichier_anonyme = false;
    ASSERT_EQ(SauverData(), 1);
    EXPECT_EQ(fichiers_nommes, 1);
}

TEST_F(Repli, UnEchecNeLaissePasLeFichierNomme) {
    ecrire("NMC9346.TXT", ANCIEN);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        refuser_fichier_anonyme = true;
        struct rlimit limite = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limite);
        _exit(SauverData() == 0 && raison9x46 == RAISON_TROP_GRAND && fichiers_nommes == 1 ? 0 : 1);
    }
    int statut = 0;
    waitpid(pid, &statut, 0);
    ASSERT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0);
    EXPECT_EQ(lire("NMC9346.TXT"), ANCIEN);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

// SIGTERM while the named temporary file is being written: the handler
// removes it, the old file stays.
TEST_F(Repli, SigtermPendantLEcritureDuFichierNomme) {
    ecrire("NMC9346.TXT", ANCIEN);
    EXPECT_EQ(enfant_termine([] {
                  refuser_fichier_anonyme = true;
                  terme_au_fsync = true;
                  SauverData();
              }),
              0);
    EXPECT_EQ(lire("NMC9346.TXT"), ANCIEN);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

// SIGTERM in the few steps where the unnamed file has a name of its own.
TEST_F(Repli, SigtermQuandLeFichierAnonymeANom) {
    ecrire("NMC9346.TXT", ANCIEN);
    EXPECT_EQ(enfant_termine([] {
                  terme_au_rename = true;
                  SauverData();
              }),
              0);
    EXPECT_EQ(lire("NMC9346.TXT"), ANCIEN);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

// The rename that puts the new file in place fails: the old file stays, and
// so does nothing else, with an unnamed file given a name or a named one.
TEST_F(Repli, UnRenommageQuiEchoueNeLaisseAucunNom) {
    for (const bool anonyme : {true, false}) {
        SCOPED_TRACE(anonyme ? "unnamed file" : "named file");
        ecrire("NMC9346.TXT", ANCIEN);
        refuser_fichier_anonyme = !anonyme;
        rename_en_echec = true;
        EXPECT_EQ(SauverData(), 0);
        EXPECT_EQ(raison9x46, RAISON_ECRITURE);
        rename_en_echec = false;
        EXPECT_EQ(lire("NMC9346.TXT"), ANCIEN);
        EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
    }
}

// Once the new file has the name, the folder itself reaches the disk: else
// a power cut may bring the old name back, or none.
TEST_F(Repli, LeDossierEstSynchroniseApresLeRenommage) {
    ecrire("NMC9346.TXT", ANCIEN);
    struct stat d;
    ASSERT_EQ(stat(".", &d), 0);
    ASSERT_EQ(SauverData(), 1);
    EXPECT_TRUE(renomme);
    EXPECT_EQ(dossier_synchronise, d.st_ino);
}

// The limit is checked twice: on the size the file says it has, before
// anything is read, and on what the reads bring, for a file that grows.
// Each at exactly one byte over 1 MiB.
TEST_F(Repli, LaLimiteDeTailleAUnOctetPres) {
    const std::string debut = "$1234\r\n";
    const std::string un_mio = debut + std::string(1048576 - debut.size(), ' ');
    for (uint16_t& r : buffer9x46) r = 0x5A5A;

    ecrire("NMC9346.TXT", un_mio + " ");
    EXPECT_EQ(ChargerData(), 0);
    EXPECT_EQ(raison9x46, RAISON_TROP_GRAND);
    EXPECT_EQ(lectures, 0) << "a file over the limit was read";

    ecrire("NMC9346.TXT", un_mio);
    grandir = open("NMC9346.TXT", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(grandir, 0);
    lectures = 0;
    EXPECT_EQ(ChargerData(), 0);
    EXPECT_EQ(raison9x46, RAISON_TROP_GRAND) << "a file grown past the limit while read was taken";
    EXPECT_GT(lectures, 0);
    for (uint16_t r : buffer9x46) ASSERT_EQ(r, 0x5A5A);

    close(grandir);
    grandir = -1;
    ecrire("NMC9346.TXT", un_mio);
    EXPECT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x1234);
}

// Whatever stands beside the register file is the operator's: copies, and
// even a file named as a temporary file is named, stay as they were.
TEST_F(Repli, LesCopiesDeLOperateurRestent) {
    ecrire("NMC9346.TXT", ANCIEN);
    const std::set<std::string> copies = {"NMC9346.TXT.ab12CD", "NMC9346.TXT.board1", "NMC9346.TXT.golden",
                                          "NMC9346.TXT.backup", "NMC9346.TXT.bak", "NMC9306.TXT.ab12CD"};
    for (const std::string& nom : copies) ecrire(nom, "$9999\r\n");

    ASSERT_EQ(SauverData(), 1);
    std::set<std::string> attendu = copies;
    attendu.insert("NMC9346.TXT");
    EXPECT_EQ(contenu(), attendu);
    for (const std::string& nom : copies) EXPECT_EQ(lire(nom), "$9999\r\n") << nom;
    EXPECT_EQ(lire("NMC9346.TXT"), nouveau());
}

// ---- Without /proc

// The file is opened again by its name in its folder, and saved as before.
TEST_F(Repli, SansProcLeFichierEstLuEtSauveParSonNom) {
    ecrire("NMC9346.TXT", "$1234\r\n");
    sans_proc = true;
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x1234);
    for (uint16_t& r : buffer9x46) r = 0x0F0F;
    ASSERT_EQ(SauverData(), 1);
    EXPECT_EQ(lire("NMC9346.TXT"), nouveau());
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

// Another file put under the name between the look and the open by name is
// not what was looked at: refused, never read.
TEST_F(Repli, SansProcUnNomEchangeAvantLaReouvertureNEstPasLu) {
    ecrire("NMC9346.TXT", "$1234\r\n");
    ecrire("secret", "$9999\r\n");
    sans_proc = true;
    echanger_par = "secret";
    int erreur = 0;
    EXPECT_EQ(disque_ouvrir_lecture("NMC9346.TXT", &erreur), -1);
    EXPECT_EQ(erreur, EAGAIN);
    EXPECT_TRUE(echanger_par.empty()) << "the name was never opened again";

    ecrire("secret", "$9999\r\n");
    echanger_par = "secret";
    EXPECT_EQ(ChargerData(), 0);
    for (uint16_t r : buffer9x46) EXPECT_EQ(r, 0x0F0F);
}

// ---- The temporary file of a name as long as a name may be

// Its name keeps as much of the register file's name as fits: a hidden
// name of NAME_MAX bytes that an operator sees is the save's.
TEST_F(Repli, LeFichierNommeDUnNomLongEnGardeCeQuiTient) {
    const std::string nom(NAME_MAX, 'n');
    refuser_fichier_anonyme = true;
    ASSERT_EQ(disque_remplacer(nom.c_str(), "x", 1, 0, nullptr), 0);
    EXPECT_EQ(dernier_nomme.size(), size_t{NAME_MAX});
    EXPECT_EQ(dernier_nomme.rfind("." + std::string(NAME_MAX - 1 - 12 - 6, 'n') + ".eeprom9x46-", 0), 0u)
        << dernier_nomme;
    EXPECT_EQ(contenu(), std::set<std::string>{nom});
}

}  // namespace
