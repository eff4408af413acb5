#include "gpiochip_factice.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <linux/gpio.h>  // after sys/ioctl.h

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>

#include "modele/puce9x46.h"

namespace gpiochip_factice {
namespace {

// The C library's own, for every call that is not the fake's.
template <typename F>
F reel(const char* nom) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nom));
}
using Open = int (*)(const char*, int, ...);
using Close = int (*)(int);
using Read = ssize_t (*)(int, void*, size_t);
using Ioctl = int (*)(int, unsigned long, ...);
using Stat = int (*)(const char*, struct stat*);
using Fstat = int (*)(int, struct stat*);
using Access = int (*)(const char*, int);
using Readlink = ssize_t (*)(const char*, char*, size_t);
using ClockGettime = int (*)(clockid_t, struct timespec*);
using Scandir = int (*)(const char*, struct dirent***, int (*)(const struct dirent*),
                        int (*)(const struct dirent**, const struct dirent**));

Open vrai_open() { static Open f = reel<Open>("open"); return f; }
Close vrai_close() { static Close f = reel<Close>("close"); return f; }

constexpr unsigned MAJEUR = 254;
constexpr unsigned MAJEUR_SERIE = 4, MINEUR_SERIE = 64;  // ttyS0
constexpr gid_t DIALOUT = 20;

struct EtatPuce {
    Puce puce;
    std::vector<int> poignee;        // the handle holding each line; 0: none of ours
    std::vector<uint8_t> niveau;     // what each output drives
    std::vector<uint8_t> en_sortie;
    std::vector<std::string> consommateur;  // ours, while held
    std::vector<uint32_t> drapeaux;  // the request's flags, while held
    // The pad's pull as a bias last set it: -1 none (the board's), 0 down,
    // 1 up. The pad keeps it once the line is given back, as the hardware
    // does; the kernel forgets the flags.
    std::vector<int8_t> tirage;
};

struct Descripteur {
    enum Genre {
        puce,      // a chip's node, opened
        attribut,  // its /sys/bus/gpio/devices/gpiochipN/dev
        poignee,   // a line handle
        chemin,    // a node opened with O_PATH: fstat and close, nothing else
        autre,     // a stand-in's node, opened: no GPIO ioctl
    } genre;
    size_t indice;                   // into puces
    size_t lu = 0;                   // an attribute's bytes read so far
    std::vector<unsigned> lignes;    // a handle's
    bool sortie = false;
    Descripteur(Genre g = puce, size_t i = 0) : genre(g), indice(i) {}
};

bool actif = false;
bool horloge_reelle = false;
bool toute_ouverture = false;
int64_t pas_compte = 0, compte_ns = 0;  // the record's clock, when counted
uint64_t appels_avant_debranche = 0;    // 0: plugged in for good
bool debranchee = false;
int64_t debut_ns = 0;
std::vector<EtatPuce> puces;
Socle socle;
std::map<int, Descripteur> descripteurs;
std::vector<std::string> lignes_journal, lignes_signaux;
int ailleurs = -1;
uint64_t ecritures = 0, lectures = 0;
int64_t derniere_ns = 0, tenue_min = 0, lecture_min = 0;
bool posee = false;  // a line state set since the record began

ClockGettime vrai_clock_gettime() {
    static ClockGettime f = reel<ClockGettime>("clock_gettime");
    return f;
}

int64_t maintenant_ns() {
    timespec t;
    vrai_clock_gettime()(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The record's clock: counted, or the machine's.
int64_t horloge_ns() { return pas_compte ? compte_ns : maintenant_ns(); }

void noter_pose() {
    const int64_t t = horloge_ns();
    if (posee && (tenue_min == 0 || t - derniere_ns < tenue_min)) tenue_min = t - derniere_ns;
    derniere_ns = t;
    posee = true;
}

void noter_lecture() {
    const int64_t t = horloge_ns();
    if (posee && (lecture_min == 0 || t - derniere_ns < lecture_min)) lecture_min = t - derniere_ns;
}

void noter(const std::string& s) { lignes_journal.push_back(s); }

int echouer(int e, const std::string& pourquoi = "") {
    if (!pourquoi.empty()) noter("refused: " + pourquoi);
    errno = e;
    return -1;
}

void premier_appel() {
    if (!au_premier_appel) return;
    void (*f)() = au_premier_appel;
    au_premier_appel = nullptr;
    f();
}

// The index of the chip whose node (or sysfs dev attribute) is chemin. A
// sysfs attribute is the kernel's GPIO chips' alone.
int puce_de(const char* chemin, bool attribut) {
    premier_appel();
    if (!actif || !chemin) return -1;
    for (size_t i = 0; i < puces.size(); i++) {
        if (attribut && puces[i].puce.nature != Nature::gpio) continue;
        const std::string nom = "gpiochip" + std::to_string(puces[i].puce.numero);
        const std::string attendu = attribut ? "/sys/bus/gpio/devices/" + nom + "/dev" : "/dev/" + nom;
        if (attendu == chemin) return static_cast<int>(i);
    }
    return -1;
}

// A path the fake answers for though it has nothing there: /dev's other
// gpiochip names, /sys/bus/gpio's other entries, so that the machine's own
// chips never show through.
bool absent(const char* chemin) {
    if (!actif || !chemin) return false;
    return std::strncmp(chemin, "/dev/gpiochip", 13) == 0 || std::strncmp(chemin, "/sys/bus/gpio/", 14) == 0;
}

const char* mode_ouverture(int drapeaux) {
    if (drapeaux & O_PATH) return " O_PATH";
    switch (drapeaux & O_ACCMODE) {
        case O_RDWR: return " O_RDWR";
        case O_WRONLY: return " O_WRONLY";
    }
    return " O_RDONLY";
}

Descripteur* descripteur(int fd) {
    premier_appel();
    if (!actif) return nullptr;
    auto i = descripteurs.find(fd);
    return i == descripteurs.end() ? nullptr : &i->second;
}

// A descriptor the process really has, so that no other open takes its
// number.
int nouveau(const Descripteur& d) {
    const int fd = vrai_open()("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0) descripteurs[fd] = d;
    return fd;
}

void avancer() {
    if (horloge_reelle)
        modele::avancer(static_cast<uint64_t>((maintenant_ns() - debut_ns) / 1000));
    else
        modele::avancer(modele::temps() + 1);
}

// A call on a handle of the socket's chip: once it is unplugged, ENODEV.
bool encore_branchee() {
    if (debranchee) return false;
    if (appels_avant_debranche && --appels_avant_debranche == 0) debranchee = true;
    return !debranchee;
}

bool sortie_haute(const EtatPuce& p, int ligne) {
    return ligne >= 0 && static_cast<size_t>(ligne) < p.niveau.size() && p.poignee[ligne] && p.en_sortie[ligne] &&
           p.niveau[ligne];
}

// The socket's pins as its chip drives them: an undriven line floats low,
// a supply without a line of its own is always on.
void vers_le_modele(bool noter_signal) {
    if (static_cast<size_t>(socle.puce) >= puces.size()) return;
    const EtatPuce& p = puces[socle.puce];
    const bool cs = sortie_haute(p, socle.cs), sk = sortie_haute(p, socle.sk), di = sortie_haute(p, socle.di);
    const bool vcc = socle.vcc < 0 || sortie_haute(p, socle.vcc);
    avancer();
    modele::entrees(cs, sk, di, vcc);
    if (!noter_signal) return;
    std::string t = "...";
    if (cs) t[0] = 'c';
    if (sk) t[1] = 's';
    if (di) t[2] = 'd';
    if (socle.vcc >= 0 && vcc) t += " +";
    lignes_signaux.push_back(t);
    noter(t);
}

bool touche_le_socle(const Descripteur& d) {
    if (static_cast<int>(d.indice) != socle.puce) return false;
    for (unsigned l : d.lignes)
        if (static_cast<int>(l) == socle.cs || static_cast<int>(l) == socle.sk || static_cast<int>(l) == socle.di ||
            static_cast<int>(l) == socle.vcc || static_cast<int>(l) == socle.do_)
            return true;
    return false;
}

std::string liste(const unsigned* v, unsigned n) {
    std::string t;
    for (unsigned i = 0; i < n; i++) t += (i ? "," : "") + std::to_string(v[i]);
    return t;
}

int demander_lignes(size_t indice, gpiohandle_request* r) {
    EtatPuce& p = puces[indice];
    const uint32_t valides = GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_OUTPUT | GPIOHANDLE_REQUEST_ACTIVE_LOW |
                             GPIOHANDLE_REQUEST_OPEN_DRAIN | GPIOHANDLE_REQUEST_OPEN_SOURCE |
                             GPIOHANDLE_REQUEST_BIAS_PULL_UP | GPIOHANDLE_REQUEST_BIAS_PULL_DOWN |
                             GPIOHANDLE_REQUEST_BIAS_DISABLE;
    constexpr uint32_t BIAIS =
        GPIOHANDLE_REQUEST_BIAS_PULL_UP | GPIOHANDLE_REQUEST_BIAS_PULL_DOWN | GPIOHANDLE_REQUEST_BIAS_DISABLE;
    const uint32_t f = r->flags;
    const bool sortie = f & GPIOHANDLE_REQUEST_OUTPUT, entree = f & GPIOHANDLE_REQUEST_INPUT;
    std::string t = std::string("linehandle ") + (sortie ? "out " : entree ? "in " : "as-is ") +
                    liste(r->lineoffsets, r->lines < GPIOHANDLES_MAX ? r->lines : GPIOHANDLES_MAX);
    if (sortie) {
        t += " =";
        for (unsigned i = 0; i < r->lines && i < GPIOHANDLES_MAX; i++) t += (i ? "," : " ") + std::to_string(r->default_values[i] ? 1 : 0);
    }
    const struct {
        uint32_t drapeau;
        const char* nom;
    } noms[] = {{GPIOHANDLE_REQUEST_ACTIVE_LOW, "active-low"},     {GPIOHANDLE_REQUEST_OPEN_DRAIN, "open-drain"},
                {GPIOHANDLE_REQUEST_OPEN_SOURCE, "open-source"},   {GPIOHANDLE_REQUEST_BIAS_PULL_UP, "pull-up"},
                {GPIOHANDLE_REQUEST_BIAS_PULL_DOWN, "pull-down"},  {GPIOHANDLE_REQUEST_BIAS_DISABLE, "bias-disable"}};
    for (const auto& n : noms)
        if (f & n.drapeau) t += std::string(" ") + n.nom;
    t += std::string(" '") + std::string(r->consumer_label, strnlen(r->consumer_label, sizeof r->consumer_label)) + "'";
    noter(t);
    // In the order of linehandle_create and linehandle_validate_flags.
    if (r->lines == 0 || r->lines > GPIOHANDLES_MAX) return echouer(EINVAL, "line count");
    const uint32_t connus = p.puce.biais == Biais::inconnu ? valides & ~BIAIS : valides;
    if (f & ~connus) return echouer(EINVAL, "unknown flags");
    if (sortie && entree) return echouer(EINVAL, "input and output at once");
    if ((f & GPIOHANDLE_REQUEST_OPEN_DRAIN) && (f & GPIOHANDLE_REQUEST_OPEN_SOURCE))
        return echouer(EINVAL, "open drain and open source at once");
    if ((f & (GPIOHANDLE_REQUEST_OPEN_DRAIN | GPIOHANDLE_REQUEST_OPEN_SOURCE)) && !sortie)
        return echouer(EINVAL, "open drain or source on an input");
    if ((f & BIAIS) && !sortie && !entree) return echouer(EINVAL, "bias without a direction");
    if ((f & BIAIS) && (f & BIAIS) != GPIOHANDLE_REQUEST_BIAS_PULL_UP &&
        (f & BIAIS) != GPIOHANDLE_REQUEST_BIAS_PULL_DOWN && (f & BIAIS) != GPIOHANDLE_REQUEST_BIAS_DISABLE)
        return echouer(EINVAL, "more than one bias");
    std::vector<uint8_t> vu(p.niveau.size(), 0);
    for (unsigned i = 0; i < r->lines; i++) {
        const unsigned l = r->lineoffsets[i];
        if (l >= p.niveau.size()) return echouer(EINVAL, "line " + std::to_string(l) + " beyond the chip");
        if (p.poignee[l] || !p.puce.lignes[l].consommateur.empty() || vu[l] ||
            static_cast<int>(l) == ailleurs)
            return echouer(EBUSY, "line " + std::to_string(l) + " busy");
        vu[l] = 1;
    }
    Descripteur d(Descripteur::poignee, indice);
    d.lignes.assign(r->lineoffsets, r->lineoffsets + r->lines);
    d.sortie = sortie;
    const int fd = nouveau(d);
    if (fd < 0) return -1;
    const bool bas_actif = f & GPIOHANDLE_REQUEST_ACTIVE_LOW;
    for (unsigned i = 0; i < r->lines; i++) {
        const unsigned l = r->lineoffsets[i];
        p.poignee[l] = fd;
        p.en_sortie[l] = sortie ? 1 : 0;
        if (sortie) p.niveau[l] = (r->default_values[i] ? 1 : 0) ^ (bas_actif ? 1 : 0);
        p.consommateur[l] = std::string(r->consumer_label, strnlen(r->consumer_label, sizeof r->consumer_label));
        p.drapeaux[l] = f;
        // The pad as gpio_set_bias leaves it: asked of a driver that cannot
        // pull, nothing changes, and the request still succeeds.
        if ((f & BIAIS) && (sortie || entree) && p.puce.biais == Biais::applique)
            p.tirage[l] = f & GPIOHANDLE_REQUEST_BIAS_PULL_UP ? 1 : f & GPIOHANDLE_REQUEST_BIAS_PULL_DOWN ? 0 : -1;
    }
    r->fd = fd;
    if (sortie && touche_le_socle(descripteurs[fd])) {
        vers_le_modele(false);
        noter_pose();
    }
    return 0;
}

int commande_puce(size_t indice, unsigned long requete, void* argument) {
    EtatPuce& p = puces[indice];
    switch (requete) {
        case GPIO_GET_CHIPINFO_IOCTL: {
            noter("chipinfo");
            auto* i = static_cast<gpiochip_info*>(argument);
            std::memset(i, 0, sizeof *i);
            std::snprintf(i->name, sizeof i->name, "gpiochip%d", p.puce.numero);
            std::snprintf(i->label, sizeof i->label, "%s", p.puce.etiquette.c_str());
            i->lines = static_cast<uint32_t>(p.niveau.size());
            return 0;
        }
        case GPIO_GET_LINEINFO_IOCTL: {
            auto* i = static_cast<gpioline_info*>(argument);
            const unsigned l = i->line_offset;
            noter("lineinfo " + std::to_string(l));
            if (l >= p.niveau.size()) return echouer(EINVAL, "line " + std::to_string(l) + " beyond the chip");
            std::memset(i, 0, sizeof *i);
            i->line_offset = l;
            std::snprintf(i->name, sizeof i->name, "%s", p.puce.lignes[l].nom.c_str());
            const std::string& qui = p.poignee[l] ? p.consommateur[l] : p.puce.lignes[l].consommateur;
            std::snprintf(i->consumer, sizeof i->consumer, "%s", qui.c_str());
            if (p.poignee[l] || !p.puce.lignes[l].consommateur.empty()) i->flags |= GPIOLINE_FLAG_KERNEL;
            if (p.poignee[l] && p.en_sortie[l]) i->flags |= GPIOLINE_FLAG_IS_OUT;
            // The request's flags as the kernel keeps them on the line, a
            // bias the driver could not apply included.
            if (p.poignee[l]) {
                const uint32_t f = p.drapeaux[l];
                if (f & GPIOHANDLE_REQUEST_ACTIVE_LOW) i->flags |= GPIOLINE_FLAG_ACTIVE_LOW;
                if (f & GPIOHANDLE_REQUEST_OPEN_DRAIN) i->flags |= GPIOLINE_FLAG_OPEN_DRAIN;
                if (f & GPIOHANDLE_REQUEST_OPEN_SOURCE) i->flags |= GPIOLINE_FLAG_OPEN_SOURCE;
                if (f & GPIOHANDLE_REQUEST_BIAS_PULL_UP) i->flags |= GPIOLINE_FLAG_BIAS_PULL_UP;
                if (f & GPIOHANDLE_REQUEST_BIAS_PULL_DOWN) i->flags |= GPIOLINE_FLAG_BIAS_PULL_DOWN;
                if (f & GPIOHANDLE_REQUEST_BIAS_DISABLE) i->flags |= GPIOLINE_FLAG_BIAS_DISABLE;
            }
            return 0;
        }
        case GPIO_GET_LINEHANDLE_IOCTL: return demander_lignes(indice, static_cast<gpiohandle_request*>(argument));
    }
    noter("ioctl " + std::to_string(requete));
    return echouer(EINVAL, "not a chip request");
}

int commande_poignee(Descripteur& d, unsigned long requete, void* argument) {
    EtatPuce& p = puces[d.indice];
    auto* v = static_cast<gpiohandle_data*>(argument);
    const bool au_socle = static_cast<int>(d.indice) == socle.puce;
    if (au_socle && !encore_branchee()) return echouer(ENODEV, "the chip is gone");
    switch (requete) {
        case GPIOHANDLE_SET_LINE_VALUES_IOCTL: {
            if (!d.sortie) return echouer(EPERM, "values set on an input");
            if (touche_le_socle(d)) noter_pose();
            ecritures++;
            for (size_t i = 0; i < d.lignes.size(); i++)
                p.niveau[d.lignes[i]] =
                    (v->values[i] ? 1 : 0) ^ (p.drapeaux[d.lignes[i]] & GPIOHANDLE_REQUEST_ACTIVE_LOW ? 1 : 0);
            if (touche_le_socle(d))
                vers_le_modele(true);
            else
                noter("set");
            return 0;
        }
        case GPIOHANDLE_GET_LINE_VALUES_IOCTL: {
            lectures++;
            if (au_socle) {
                avancer();
                noter_lecture();
            }
            std::string t;
            for (size_t i = 0; i < d.lignes.size(); i++) {
                const unsigned l = d.lignes[i];
                uint8_t n = 0;
                if (au_socle && static_cast<int>(l) == socle.do_) {
                    // Where the chip leaves DO alone, the pad's pull if a
                    // bias set one, the board's otherwise.
                    n = modele::do_pilotee() || p.tirage[l] < 0 ? (modele::niveau_do() ? 1 : 0)
                                                                  : static_cast<uint8_t>(p.tirage[l]);
                    modele::echantillon();
                } else if (p.en_sortie[l]) {
                    n = p.niveau[l];
                } else {
                    // An input wired to nothing: its pad's pull, low without one.
                    n = p.tirage[l] > 0 ? 1 : 0;
                }
                n ^= p.drapeaux[l] & GPIOHANDLE_REQUEST_ACTIVE_LOW ? 1 : 0;
                v->values[i] = n;
                t += "?" + std::to_string(n);
            }
            lignes_signaux.push_back(t);
            noter(t);
            return 0;
        }
    }
    noter("ioctl " + std::to_string(requete) + " on a handle");
    return echouer(EINVAL, "not a handle request");
}

void liberer(int fd, const Descripteur& d) {
    if (d.genre != Descripteur::poignee) return;
    EtatPuce& p = puces[d.indice];
    for (unsigned l : d.lignes)
        if (p.poignee[l] == fd) {
            p.poignee[l] = 0;
            p.consommateur[l].clear();
            p.drapeaux[l] = 0;
        }
    noter("release " + liste(d.lignes.data(), static_cast<unsigned>(d.lignes.size())));
}

void remplir_stat(size_t indice, struct stat* s) {
    const Puce& p = puces[indice].puce;
    std::memset(s, 0, sizeof *s);
    switch (p.nature) {
        case Nature::gpio:
            s->st_mode = S_IFCHR | 0660;
            s->st_rdev = makedev(MAJEUR, static_cast<unsigned>(p.numero));
            s->st_gid = p.groupe;
            break;
        case Nature::serie:
            s->st_mode = S_IFCHR | 0660;
            s->st_rdev = makedev(MAJEUR_SERIE, MINEUR_SERIE + static_cast<unsigned>(p.numero));
            s->st_gid = DIALOUT;
            break;
        case Nature::fichier_root:
            s->st_mode = S_IFREG | 0600;
            s->st_size = 42;
            break;
    }
}

// What sysfs says of a character device's numbers: its link under
// /sys/dev/char and that link's subsystem, for the fake's nodes; nullptr
// for a number the fake has no device at.
const char* sysfs_car(const char* chemin, std::string& cible) {
    unsigned majeur = 0, mineur = 0;
    int fin = 0;
    if (std::sscanf(chemin, "/sys/dev/char/%u:%u%n", &majeur, &mineur, &fin) != 2) return nullptr;
    const std::string reste = chemin + fin;
    if (!reste.empty() && reste != "/subsystem") return nullptr;
    for (const EtatPuce& e : puces) {
        const Puce& p = e.puce;
        const unsigned n = static_cast<unsigned>(p.numero);
        if (p.nature == Nature::gpio && majeur == MAJEUR && mineur == n) {
            cible = reste.empty() ? "../../devices/platform/soc/fe200000.gpio/gpiochip" + std::to_string(n)
                                  : "../../../../../bus/gpio";
            return cible.c_str();
        }
        if (p.nature == Nature::serie && majeur == MAJEUR_SERIE && mineur == MINEUR_SERIE + n) {
            cible = reste.empty() ? "../../devices/platform/serial8250/tty/ttyS" + std::to_string(n)
                                  : "../../../../../class/tty";
            return cible.c_str();
        }
    }
    return nullptr;
}

}  // namespace

void (*au_premier_appel)() = nullptr;

void installer(const std::vector<Puce>& p, const Socle& s, bool reelle) {
    retirer();
    for (const Puce& q : p) {
        EtatPuce e;
        e.puce = q;
        const size_t n = q.lignes.size();
        e.poignee.assign(n, 0);
        e.niveau.assign(n, 0);
        e.en_sortie.assign(n, 0);
        e.consommateur.assign(n, "");
        e.drapeaux.assign(n, 0);
        e.tirage.assign(n, -1);
        puces.push_back(e);
    }
    socle = s;
    horloge_reelle = reelle;
    debut_ns = maintenant_ns();
    if (reelle) debut_ns -= static_cast<int64_t>(modele::temps()) * 1000;
    actif = true;
}

void retirer() {
    for (auto& [fd, d] : descripteurs) vrai_close()(fd);
    descripteurs.clear();
    puces.clear();
    actif = false;
    ailleurs = -1;
    oublier();
    ecritures = 0;
    lectures = 0;
    tenue_min = 0;
    lecture_min = 0;
    derniere_ns = 0;
    posee = false;
    pas_compte = 0;
    toute_ouverture = false;
    appels_avant_debranche = 0;
    debranchee = false;
}

Puce puce_pi(int numero) {
    Puce p{numero, "pinctrl-bcm2711", {}};
    for (int i = 0; i < 58; i++) p.lignes.push_back({"GPIO" + std::to_string(i), ""});
    return p;
}

void prendre_ailleurs(int decalage) { ailleurs = decalage; }

const std::vector<std::string>& journal() { return lignes_journal; }
void oublier() {
    lignes_journal.clear();
    lignes_signaux.clear();
}
std::vector<std::string> signaux() { return lignes_signaux; }
void noter_toute_ouverture(bool oui) { toute_ouverture = oui; }

void compter_le_temps(int64_t pas_ns) {
    // From where the machine's clock is, so that nothing goes back.
    compte_ns = maintenant_ns();
    pas_compte = pas_ns;
    tenue_min = 0;
    lecture_min = 0;
    posee = false;
}

uint64_t nb_ecritures() { return ecritures; }
uint64_t nb_lectures() { return lectures; }
int64_t tenue_min_ns() { return tenue_min; }
int64_t lecture_min_ns() { return lecture_min; }

void debrancher_apres(uint64_t n) {
    appels_avant_debranche = n;
    debranchee = false;
}

}  // namespace gpiochip_factice

using namespace gpiochip_factice;

// --- In place of the C library's --------------------------------------------

extern "C" {

int open(const char* chemin, int drapeaux, ...) {
    mode_t mode = 0;
    if (drapeaux & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, drapeaux);
        mode = static_cast<mode_t>(va_arg(a, int));
        va_end(a);
    }
    const int puce = puce_de(chemin, false);
    const bool a_noter = puce >= 0 || absent(chemin) || toute_ouverture;
    if (a_noter) {
        std::string t = std::string("open ") + chemin + mode_ouverture(drapeaux);
        if (drapeaux & O_CLOEXEC) t += " O_CLOEXEC";
        noter(t);
    }
    if (puce >= 0) {
        const Puce& p = puces[puce].puce;
        if (drapeaux & O_PATH) return nouveau(Descripteur(Descripteur::chemin, static_cast<size_t>(puce)));
        if (p.nature == Nature::fichier_root && geteuid() != 0) return echouer(EACCES);
        if (p.errno_ouvrir) return echouer(p.errno_ouvrir);
        if (p.nature != Nature::gpio) return nouveau(Descripteur(Descripteur::autre, static_cast<size_t>(puce)));
        return nouveau(Descripteur(Descripteur::puce, static_cast<size_t>(puce)));
    }
    const int attribut = puce_de(chemin, true);
    if (attribut >= 0) return nouveau(Descripteur(Descripteur::attribut, static_cast<size_t>(attribut)));
    if (absent(chemin)) return echouer(ENOENT);
    return vrai_open()(chemin, drapeaux, mode);
}

int close(int fd) {
    if (Descripteur* d = descripteur(fd)) {
        liberer(fd, *d);
        descripteurs.erase(fd);
    }
    return vrai_close()(fd);
}

ssize_t read(int fd, void* tampon, size_t n) {
    static Read vrai = reel<Read>("read");
    Descripteur* d = descripteur(fd);
    if (d && d->genre == Descripteur::chemin) return echouer(EBADF);
    if (!d || d->genre != Descripteur::attribut) return vrai(fd, tampon, n);
    const std::string texte = std::to_string(MAJEUR) + ":" + std::to_string(puces[d->indice].puce.numero) + "\n";
    const size_t reste = d->lu < texte.size() ? texte.size() - d->lu : 0;
    const size_t k = n < reste ? n : reste;
    std::memcpy(tampon, texte.data() + d->lu, k);
    d->lu += k;
    return static_cast<ssize_t>(k);
}

int ioctl(int fd, unsigned long requete, ...) noexcept {
    static Ioctl vrai = reel<Ioctl>("ioctl");
    va_list a;
    va_start(a, requete);
    void* argument = va_arg(a, void*);
    va_end(a);
    Descripteur* d = descripteur(fd);
    if (!d) return vrai(fd, requete, argument);
    if (d->genre == Descripteur::puce) return commande_puce(d->indice, requete, argument);
    if (d->genre == Descripteur::poignee) return commande_poignee(*d, requete, argument);
    if (d->genre == Descripteur::chemin) return echouer(EBADF);
    return echouer(ENOTTY);
}

int stat(const char* __restrict chemin, struct stat* __restrict s) noexcept {
    static Stat vrai = reel<Stat>("stat");
    const int puce = puce_de(chemin, false);
    if (puce < 0) return absent(chemin) ? echouer(ENOENT) : vrai(chemin, s);
    remplir_stat(static_cast<size_t>(puce), s);
    return 0;
}

int lstat(const char* __restrict chemin, struct stat* __restrict s) noexcept {
    static Stat vrai = reel<Stat>("lstat");
    const int puce = puce_de(chemin, false);
    if (puce < 0) return absent(chemin) ? echouer(ENOENT) : vrai(chemin, s);
    remplir_stat(static_cast<size_t>(puce), s);
    return 0;
}

int fstat(int fd, struct stat* s) noexcept {
    static Fstat vrai = reel<Fstat>("fstat");
    Descripteur* d = descripteur(fd);
    if (!d || d->genre == Descripteur::poignee || d->genre == Descripteur::attribut) return vrai(fd, s);
    remplir_stat(d->indice, s);
    return 0;
}

int access(const char* chemin, int mode) noexcept {
    static Access vrai = reel<Access>("access");
    if (puce_de(chemin, true) >= 0 || puce_de(chemin, false) >= 0) return 0;
    if (absent(chemin)) return echouer(ENOENT);
    return vrai(chemin, mode);
}

ssize_t readlink(const char* __restrict chemin, char* __restrict tampon, size_t taille) noexcept {
    static Readlink vrai = reel<Readlink>("readlink");
    premier_appel();
    if (!actif) return vrai(chemin, tampon, taille);
    std::string cible;
    if (const char* c = sysfs_car(chemin, cible)) {
        // As readlink does: cut to the room, no end.
        const size_t n = std::min(std::strlen(c), taille);
        std::memcpy(tampon, c, n);
        return static_cast<ssize_t>(n);
    }
    if (std::strncmp(chemin, "/sys/dev/char/", 14) == 0 || absent(chemin)) return echouer(ENOENT);
    return vrai(chemin, tampon, taille);
}

int clock_gettime(clockid_t horloge, struct timespec* t) noexcept {
    if (!pas_compte || horloge != CLOCK_MONOTONIC) return vrai_clock_gettime()(horloge, t);
    compte_ns += pas_compte;
    t->tv_sec = static_cast<time_t>(compte_ns / 1000000000);
    t->tv_nsec = static_cast<long>(compte_ns % 1000000000);
    return 0;
}

int scandir(const char* __restrict dossier, struct dirent*** __restrict noms, int (*choisir)(const struct dirent*),
            int (*comparer)(const struct dirent**, const struct dirent**)) {
    static Scandir vrai = reel<Scandir>("scandir");
    premier_appel();
    if (!actif || std::strcmp(dossier, "/dev") != 0) return vrai(dossier, noms, choisir, comparer);
    std::vector<dirent*> v;
    for (const EtatPuce& p : puces) {
        auto* d = static_cast<dirent*>(std::calloc(1, sizeof(dirent)));
        std::snprintf(d->d_name, sizeof d->d_name, "gpiochip%d", p.puce.numero);
        d->d_type = p.puce.nature == Nature::fichier_root ? DT_REG : DT_CHR;
        if (choisir && !choisir(d)) {
            std::free(d);
            continue;
        }
        v.push_back(d);
    }
    if (comparer)
        std::qsort(v.data(), v.size(), sizeof(dirent*), reinterpret_cast<int (*)(const void*, const void*)>(comparer));
    *noms = static_cast<dirent**>(std::malloc((v.size() ? v.size() : 1) * sizeof(dirent*)));
    for (size_t i = 0; i < v.size(); i++) (*noms)[i] = v[i];
    return static_cast<int>(v.size());
}

}  // extern "C"
