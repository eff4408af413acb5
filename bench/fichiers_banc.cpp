#include "fichiers_banc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace banc {
namespace {

std::string dossier_de(const std::string& chemin) {
    std::string::size_type barre = chemin.rfind('/');
    if (barre == std::string::npos) return ".";
    if (barre == 0) return "/";
    return chemin.substr(0, barre);
}

bool tout_ecrire(int fd, const char* octets, size_t n) {
    while (n > 0) {
        ssize_t fait = ::write(fd, octets, n);
        if (fait < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        octets += fait;
        n -= static_cast<size_t>(fait);
    }
    return true;
}

}  // namespace

// --- Content image ---------------------------------------------------------

bool image_charger(const std::string& chemin, uint16_t* contenu, int nb_reg, std::string& raison) {
    const size_t attendu = static_cast<size_t>(nb_reg) * 2;
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // A blank chip, but the first programming cycle must be able to
        // create the file: say so now rather than lose the content later.
        std::string dossier = dossier_de(chemin);
        if (::access(dossier.c_str(), W_OK | X_OK) != 0) {
            raison = "there is no such file and its folder " + dossier +
                     " cannot take one (" + std::strerror(errno) + ")";
            return false;
        }
        for (int r = 0; r < nb_reg; r++) contenu[r] = 0xFFFF;
        return true;
    }
    if (fd < 0) {
        raison = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    std::vector<unsigned char> octets;
    unsigned char morceau[256];
    for (;;) {
        ssize_t lu = ::read(fd, morceau, sizeof morceau);
        if (lu < 0 && errno == EINTR) continue;
        if (lu < 0) {
            raison = std::string("it cannot be read (") + std::strerror(errno) + ")";
            ::close(fd);
            return false;
        }
        if (lu == 0) break;
        octets.insert(octets.end(), morceau, morceau + lu);
        if (octets.size() > attendu) break;  // too long already: no need for the rest
    }
    ::close(fd);
    if (octets.size() != attendu) {
        raison = octets.size() > attendu ? "it holds more than " + std::to_string(attendu) + " bytes"
                                         : "it holds " + std::to_string(octets.size()) + " bytes";
        return false;
    }
    for (int r = 0; r < nb_reg; r++)
        contenu[r] = static_cast<uint16_t>(octets[2 * r] << 8 | octets[2 * r + 1]);
    return true;
}

bool image_ecrire(const std::string& chemin, const uint16_t* contenu, int nb_reg,
                  std::string& raison) {
    std::vector<char> octets(static_cast<size_t>(nb_reg) * 2);
    for (int r = 0; r < nb_reg; r++) {
        octets[2 * r] = static_cast<char>(contenu[r] >> 8);
        octets[2 * r + 1] = static_cast<char>(contenu[r] & 0xFF);
    }
    std::string temporaire = chemin + ".XXXXXX";
    int fd = ::mkstemp(temporaire.data());
    if (fd < 0) {
        raison = "cannot create a temporary file beside " + chemin + " (" + std::strerror(errno) + ")";
        return false;
    }
    // mkstemp makes it private; give it the mode the file had, or the usual one.
    struct stat avant;
    mode_t mode;
    if (::stat(chemin.c_str(), &avant) == 0) {
        mode = avant.st_mode & 07777;
    } else {
        mode_t masque = ::umask(0);
        ::umask(masque);
        mode = 0666 & ~masque;
    }
    ::fchmod(fd, mode);
    bool bon = tout_ecrire(fd, octets.data(), octets.size()) && ::fsync(fd) == 0;
    int erreur = errno;
    if (::close(fd) != 0 && bon) {
        bon = false;
        erreur = errno;
    }
    if (bon && ::rename(temporaire.c_str(), chemin.c_str()) != 0) {
        bon = false;
        erreur = errno;
    }
    if (!bon) {
        ::unlink(temporaire.c_str());
        raison = "cannot rewrite " + chemin + " (" + std::strerror(erreur) + ")";
        return false;
    }
    // The rename itself must reach the disk too.
    int dossier = ::open(dossier_de(chemin).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dossier >= 0) {
        ::fsync(dossier);
        ::close(dossier);
    }
    return true;
}

// --- VCD trace -------------------------------------------------------------

namespace {

int fd_trace = -1;
std::string en_attente;  // whole lines not yet written out
uint64_t dernier_temps = 0;
Lignes derniers{};

// Identifier codes of the five wires, in the order of Lignes.
constexpr char code_cs = 'c', code_sk = 's', code_di = 'd', code_do = 'o', code_vcc = 'v';

void changement(char code, bool niveau) {
    en_attente += niveau ? '1' : '0';
    en_attente += code;
    en_attente += '\n';
}

}  // namespace

bool trace_ouvrir(const std::string& chemin, uint64_t t, const Lignes& niveaux,
                  std::string& raison) {
    if (fd_trace >= 0) trace_fermer(t);
    fd_trace = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_trace < 0) {
        raison = std::string("it cannot be created (") + std::strerror(errno) + ")";
        return false;
    }
    en_attente =
        "$version eeprom9x46-sim bench $end\n"
        "$timescale 1 us $end\n"
        "$scope module puce $end\n"
        "$var wire 1 c CS $end\n"
        "$var wire 1 s SK $end\n"
        "$var wire 1 d DI $end\n"
        "$var wire 1 o DO $end\n"
        "$var wire 1 v VCC $end\n"
        "$upscope $end\n"
        "$enddefinitions $end\n";
    en_attente += "#" + std::to_string(t) + "\n$dumpvars\n";
    changement(code_cs, niveaux.cs);
    changement(code_sk, niveaux.sk);
    changement(code_di, niveaux.di);
    changement(code_do, niveaux.sortie);
    changement(code_vcc, niveaux.vcc);
    en_attente += "$end\n";
    dernier_temps = t;
    derniers = niveaux;
    trace_vider();
    return true;
}

bool trace_ouverte() { return fd_trace >= 0; }

void trace_noter(uint64_t t, const Lignes& niveaux) {
    if (fd_trace < 0) return;
    if (niveaux.cs == derniers.cs && niveaux.sk == derniers.sk && niveaux.di == derniers.di &&
        niveaux.sortie == derniers.sortie && niveaux.vcc == derniers.vcc)
        return;
    if (t != dernier_temps) en_attente += "#" + std::to_string(t) + "\n";
    if (niveaux.cs != derniers.cs) changement(code_cs, niveaux.cs);
    if (niveaux.sk != derniers.sk) changement(code_sk, niveaux.sk);
    if (niveaux.di != derniers.di) changement(code_di, niveaux.di);
    if (niveaux.sortie != derniers.sortie) changement(code_do, niveaux.sortie);
    if (niveaux.vcc != derniers.vcc) changement(code_vcc, niveaux.vcc);
    dernier_temps = t;
    derniers = niveaux;
    // A long run without a wait or an end of instruction must not grow
    // without bound.
    if (en_attente.size() > 65536) trace_vider();
}

void trace_vider() {
    if (fd_trace < 0 || en_attente.empty()) return;
    // A failed write loses trace lines, never the chip's content: carry on.
    tout_ecrire(fd_trace, en_attente.data(), en_attente.size());
    en_attente.clear();
}

void trace_fermer(uint64_t t) {
    if (fd_trace < 0) return;
    // The last time, so that viewers show how long the last levels lasted.
    if (t > dernier_temps) en_attente += "#" + std::to_string(t) + "\n";
    trace_vider();
    ::close(fd_trace);
    fd_trace = -1;
    en_attente.clear();
}

}  // namespace banc
