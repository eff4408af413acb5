// FTDI's bridges through libftdi1: found, opened, driven frame by frame.
#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftdi.h"
#include "platform/citer.h"
#include "platform/delai.h"
#include "platform/usb/ouverture_usb.h"
#include "platform/privileges/privileges.h"

namespace ftdi {
namespace {

// A read that has not brought what it waits for by then has failed.
constexpr int DELAI_MS = 1000;
// Synchronous bit-bang: bytes written at a time, each read back before the
// next go, so that the part's read-back buffer never fills (it would then
// stop taking them).
constexpr size_t BLOC_SYNCHRONE = 64;

ftdi_context* contexte = nullptr;
bool ouvert = false;
bool mpsse = true;          // false: an FT232R in synchronous bit-bang
uint8_t broches = 0;        // what the low byte holds
uint32_t horloge_hz = 0;    // --clock; 0: not given
uint32_t horloge_type_hz = HORLOGE_LENTE_HZ;  // what the part in the socket takes
uint32_t en_place_hz = 0;   // what the device was last set to
uint32_t abaissee_hz = 0;   // the lowest rate a frame went out at under --clock's, said at the close
std::string panne;          // the first transfer that failed, said at the close
// Bytes that bring no answer, held back to go out at the front of the next
// exchange that brings one, when a failure is asked about, or at the close:
// a programming instruction, CS raised for its ready poll and the poll's
// first looks then take one transfer, the chip's cycle timed by the device.
std::vector<uint8_t> en_attente;

std::string lieu(int bus, int adresse) {
    char t[48];
    std::snprintf(t, sizeof t, "bus %03d device %03d", bus, adresse);
    return t;
}

const char* nom_puce(uint16_t produit) {
    switch (produit) {
        case PRODUIT_FT232R: return "FT232R";
        case PRODUIT_FT2232H: return "FT2232H";
        case PRODUIT_FT4232H: return "FT4232H";
        case PRODUIT_FT232H: return "FT232H";
    }
    return "FTDI";
}

bool connu(uint16_t produit) {
    return produit == PRODUIT_FT232R || produit == PRODUIT_FT2232H || produit == PRODUIT_FT4232H ||
           produit == PRODUIT_FT232H;
}

// What -p asked for; libftdi's forms.
struct Critere {
    enum { aucun, ids, serie, place } genre = aucun;
    long vendeur = 0, produit = 0, index = -1;
    std::string texte;  // the serial
    long bus = 0, adresse = 0;
};

bool nombre(const std::string& t, long& v) {
    if (t.empty()) return false;
    char* fin = nullptr;
    v = std::strtol(t.c_str(), &fin, 0);
    return *fin == 0 && v >= 0 && v <= 0xFFFF;
}

std::vector<std::string> champs(const std::string& t, char sep) {
    std::vector<std::string> v;
    size_t d = 0;
    for (size_t i = 0; i <= t.size(); i++) {
        if (i == t.size() || t[i] == sep) {
            v.push_back(t.substr(d, i - d));
            d = i + 1;
        }
    }
    return v;
}

bool lire_critere(const char* choix, Critere& c) {
    if (!choix) return true;
    const std::string t = choix;
    if (t.size() < 3 || t[1] != ':') return false;
    const std::string reste = t.substr(2);
    if (t[0] == 'i') {
        const std::vector<std::string> f = champs(reste, ':');
        if (f.size() < 2 || f.size() > 3 || !nombre(f[0], c.vendeur) || !nombre(f[1], c.produit)) return false;
        if (f.size() == 3 && !nombre(f[2], c.index)) return false;
        c.genre = Critere::ids;
        return true;
    }
    if (t[0] == 's') {
        const std::vector<std::string> f = champs(reste, ':');
        if (f.size() == 3) {
            if (!nombre(f[0], c.vendeur) || !nombre(f[1], c.produit) || f[2].empty()) return false;
            c.texte = f[2];
        } else {
            c.texte = reste;
        }
        c.genre = Critere::serie;
        return true;
    }
    if (t[0] == 'd') {
        const std::vector<std::string> f = champs(reste, '/');
        char* fin = nullptr;
        if (f.size() != 2) return false;
        c.bus = std::strtol(f[0].c_str(), &fin, 10);
        if (f[0].empty() || *fin || c.bus < 1 || c.bus > 255) return false;
        c.adresse = std::strtol(f[1].c_str(), &fin, 10);
        if (f[1].empty() || *fin || c.adresse < 1 || c.adresse > 127) return false;
        c.genre = Critere::place;
        return true;
    }
    return false;
}

bool initialiser(std::string& message) {
    if (contexte) return true;
    contexte = ftdi_new();
    if (contexte && ftdi_set_interface(contexte, INTERFACE_A) == 0) return true;
    if (contexte) ftdi_free(contexte);
    contexte = nullptr;
    message = "eeprom9x46: cannot reach the USB buses through libftdi; to do: check that /dev/bus/usb is there "
              "(a container may hide it)\n";
    return false;
}

// The devices of the four parts, or of the ids asked for.
std::vector<libusb_device*> trouver(const Critere& c, ftdi_device_list*& liste) {
    std::vector<libusb_device*> v;
    liste = nullptr;
    const bool ids = c.genre == Critere::ids || (c.genre == Critere::serie && c.vendeur);
    if (ftdi_usb_find_all(contexte, &liste, ids ? static_cast<int>(c.vendeur) : 0,
                          ids ? static_cast<int>(c.produit) : 0) < 0)
        return v;
    for (ftdi_device_list* l = liste; l; l = l->next) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(l->dev, &d) != 0) continue;
        if (!ids && !(d.idVendor == VENDEUR && connu(d.idProduct))) continue;
        v.push_back(l->dev);
    }
    return v;
}

void chaines(libusb_device* d, std::string& description, std::string& serie) {
    char desc[128] = "", ser[128] = "";
    ftdi_usb_get_strings2(contexte, d, nullptr, 0, desc, sizeof desc, ser, sizeof ser);
    description = desc;
    serie = ser;
}

// Whether this user may open it: libftdi says only that the open failed.
int essai_ouverture(libusb_device* d) {
    libusb_device_handle* h = nullptr;
    const int r = libusb_open(d, &h);
    if (r == 0) libusb_close(h);
    return r;
}

std::string erreur_ouverture(int r, const std::string& ou) { return ErreurOuvertureUsb9x46(r, "the FTDI device", ou); }

void noter_panne(const char* quoi) {
    if (panne.empty()) panne = std::string(quoi) + ": " + ftdi_get_error_string(contexte);
}

bool ecrire(const uint8_t* o, size_t n) {
    if (!ouvert || !panne.empty()) return false;
    size_t fait = 0;
    while (fait < n) {
        const int r = ftdi_write_data(contexte, o + fait, static_cast<int>(n - fait));
        if (r <= 0) {
            noter_panne("a write failed");
            return false;
        }
        fait += static_cast<size_t>(r);
    }
    return true;
}

// n bytes back, the status bytes of each packet left out by libftdi; a
// read that brings none is tried again until the bound.
bool lire(uint8_t* dest, size_t n) {
    if (!ouvert || !panne.empty()) return false;
    size_t lu = 0;
    const auto borne = std::chrono::steady_clock::now() + std::chrono::milliseconds(DELAI_MS);
    while (lu < n) {
        const int r = ftdi_read_data(contexte, dest + lu, static_cast<int>(n - lu));
        if (r < 0) {
            noter_panne("a read failed");
            return false;
        }
        lu += static_cast<size_t>(r);
        if (lu < n && std::chrono::steady_clock::now() > borne) {
            if (panne.empty()) panne = "it did not answer in time";
            return false;
        }
    }
    return true;
}

// Bytes out and, for synchronous bit-bang, as many back, in blocks.
bool echanger(const Envoi& envoi, uint8_t* reponses) {
    if (mpsse) return ecrire(envoi.octets.data(), envoi.octets.size()) && lire(reponses, envoi.reponse);
    for (size_t i = 0; i < envoi.octets.size(); i += BLOC_SYNCHRONE) {
        const size_t n = envoi.octets.size() - i < BLOC_SYNCHRONE ? envoi.octets.size() - i : BLOC_SYNCHRONE;
        if (!ecrire(envoi.octets.data() + i, n) || !lire(reponses + i, n)) return false;
    }
    return true;
}

// The held-back bytes at the front of envoi; in synchronous bit-bang each
// reads one back, ahead of envoi's own.
void devant(Envoi& envoi) {
    if (en_attente.empty()) return;
    const size_t n = en_attente.size();
    envoi.octets.insert(envoi.octets.begin(), en_attente.begin(), en_attente.end());
    en_attente.clear();
    if (mpsse) return;
    for (Envoi::Lieu& l : envoi.lieux) l.octet += n;
    envoi.reponse += n;
}

// envoi after what is held back; its samples' levels, DO high where the
// exchange failed (no chip answers).
std::vector<uint8_t> echanger_apres_attente(Envoi envoi) {
    devant(envoi);
    std::vector<uint8_t> reponses(envoi.reponse, 0xFF);
    if (!envoi.octets.empty() && !echanger(envoi, reponses.data())) std::fill(reponses.begin(), reponses.end(), 0xFF);
    std::vector<uint8_t> echantillons(envoi.lieux.size());
    lire_echantillons(envoi, reponses.data(), echantillons.data());
    return echantillons;
}

void envoyer_attente() {
    if (ouvert && panne.empty() && !en_attente.empty()) echanger_apres_attente(Envoi{});
}

// SK's rate: --clock's, never above what the part takes.
uint32_t horloge_voulue() {
    return horloge_hz && horloge_hz < horloge_type_hz ? horloge_hz : horloge_type_hz;
}

// The divisor's command for the MPSSE.
void diviseur_en(std::vector<uint8_t>& o, uint32_t hz) {
    const uint16_t d = diviseur_mpsse(hz);
    o.insert(o.end(), {MPSSE_DIVISEUR, static_cast<uint8_t>(d & 0xFF), static_cast<uint8_t>(d >> 8)});
}

// The device brought to SK's rate before what goes out next: on the MPSSE
// the divisor's command, held back with it; on the FT232R its baud rate,
// set now, after what is held back. horloge: what goes out clocks the
// chip, and a --clock lowered for it is to be said.
void accorder(bool horloge) {
    const uint32_t hz = horloge_voulue();
    if (!ouvert || !panne.empty()) return;
    if (horloge && horloge_hz > hz && (abaissee_hz == 0 || hz < abaissee_hz)) abaissee_hz = hz;
    if (hz == en_place_hz) return;
    if (mpsse) {
        diviseur_en(en_attente, hz);
    } else if (envoyer_attente(), ftdi_set_baudrate(contexte, baud_synchrone(hz)) < 0) {
        noter_panne("setting the clock failed");
        return;
    }
    en_place_hz = hz;
}

void liberer() {
    if (ouvert) ftdi_usb_close(contexte);
    ouvert = false;
    en_attente.clear();
}

// The mode set up, the lines low; "" or what went wrong.
std::string preparer() {
    ftdi_set_latency_timer(contexte, 2);
    if (ftdi_set_bitmode(contexte, 0, BITMODE_RESET) < 0) return ftdi_get_error_string(contexte);
    if (!mpsse) {
        if (ftdi_set_bitmode(contexte, SORTIES, BITMODE_SYNCBB) < 0) return ftdi_get_error_string(contexte);
        if (ftdi_set_baudrate(contexte, baud_synchrone(horloge_voulue())) < 0) return ftdi_get_error_string(contexte);
        en_place_hz = horloge_voulue();
        ftdi_tcioflush(contexte);
        uint8_t zero = 0, lu = 0;
        broches = 0;
        if (!ecrire(&zero, 1) || !lire(&lu, 1)) return panne;
        return "";
    }
    if (ftdi_set_bitmode(contexte, SORTIES, BITMODE_MPSSE) < 0) return ftdi_get_error_string(contexte);
    ftdi_tcioflush(contexte);
    // A command it has not: the engine answers 0xFA and the command, which
    // shows that it is there and that nothing older waits to be read.
    const uint8_t essai[] = {0xAA, MPSSE_IMMEDIAT};
    uint8_t reponse[2] = {0, 0};
    if (!ecrire(essai, sizeof essai) || !lire(reponse, 2)) return panne;
    if (reponse[0] != MPSSE_MAUVAISE || reponse[1] != 0xAA) return "its MPSSE engine does not answer";
    std::vector<uint8_t> mise_en_place = {MPSSE_SANS_DIV5, MPSSE_SANS_ADAPTATIF, MPSSE_SANS_3PHASES,
                                          MPSSE_SANS_BOUCLE};
    diviseur_en(mise_en_place, horloge_voulue());
    mise_en_place.insert(mise_en_place.end(), {MPSSE_BAS, 0x00, SORTIES});
    broches = 0;
    if (!ecrire(mise_en_place.data(), mise_en_place.size())) return panne;
    en_place_hz = horloge_voulue();
    return "";
}

// --- The adapter's row ----------------------------------------------------------

int ouvrir(const char* choix, char* message, size_t taille) {
    auto refuser = [&](const std::string& t) {
        std::snprintf(message, taille, "%s", t.c_str());
        return 2;
    };
    std::string texte;
    Critere c;
    if (!lire_critere(choix, c))
        return refuser(std::string("eeprom9x46: -p ") + citer(choix) +
                       " is no FTDI device; to do: give i:VENDOR:PRODUCT, s:SERIAL or d:BUS/DEVICE, as "
                       "'eeprom9x46 -a ftdi adapters' lists them\n");
    if (!initialiser(texte)) return refuser(texte);
    ftdi_device_list* liste = nullptr;
    const std::vector<libusb_device*> trouves = trouver(c, liste);
    int echec = 0;
    std::string ou;
    long rang = 0;
    panne.clear();
    for (libusb_device* d : trouves) {
        const int bus = libusb_get_bus_number(d), adresse = libusb_get_device_address(d);
        if (c.genre == Critere::place && (bus != c.bus || adresse != c.adresse)) continue;
        if (c.genre == Critere::ids && c.index >= 0 && rang++ != c.index) continue;
        const int r = essai_ouverture(d);
        if (r != 0) {
            // One asked for by its place, or the first one seen, says why.
            if (!echec) {
                echec = r;
                ou = lieu(bus, adresse);
            }
            continue;
        }
        if (c.genre == Critere::serie) {
            std::string description, serie;
            chaines(d, description, serie);
            if (serie != c.texte) continue;
        }
        const int o = ftdi_usb_open_dev(contexte, d);
        if (o < 0) {
            // -5: the claim of its interface failed.
            if (!echec || o == -5) {
                echec = o == -5 ? LIBUSB_ERROR_BUSY : LIBUSB_ERROR_IO;
                ou = lieu(bus, adresse);
            }
            continue;
        }
        ouvert = true;
        ou = lieu(bus, adresse);
        break;
    }
    if (liste) ftdi_list_free(&liste);
    if (!ouvert) {
        if (echec) return refuser(erreur_ouverture(echec, ou));
        if (choix)
            return refuser(std::string("eeprom9x46: no FTDI device at ") + citer(choix) +
                           "; to do: give -p as 'eeprom9x46 -a ftdi adapters' lists them\n");
        return refuser(
            "eeprom9x46: no FTDI device (USB 0403:6001, 6010, 6011 or 6014) found; to do: plug it in and check "
            "that lsusb lists it\n");
    }
    switch (contexte->type) {
        case TYPE_232H:
        case TYPE_2232H:
        case TYPE_4232H: mpsse = true; break;
        case TYPE_R: mpsse = false; break;
        default:
            liberer();
            return refuser("eeprom9x46: the FTDI device at " + ou +
                           " is neither an FT232H, FT2232H, FT4232H nor an FT232R; to do: use one of these\n");
    }
    const std::string raison = preparer();
    if (!raison.empty()) {
        liberer();
        panne.clear();
        return refuser("eeprom9x46: the FTDI device at " + ou + " does not take its first commands: " + raison +
                       "; to do: plug it in again, then try again\n");
    }
    return 0;
}

int rendre_root(char* message, size_t taille) {
    std::string texte;
    if (privileges::rendre_root("eeprom9x46",
                           "eeprom9x46: the FTDI device is open, but the program will not go on as root.\n",
                           "To do: start it through sudo from your own account, or give your account the FTDI "
                           "device (the udev rule in the README) and start it without sudo.\n",
                           texte))
        return 0;
    std::snprintf(message, taille, "%s", texte.c_str());
    liberer();
    return texte == privileges::ligne_setuid("eeprom9x46") ? 2 : 1;
}

void lignes(uint8_t etat);

int fermer() {
    if (ouvert) {
        // The lines low, the mode back to the serial port's.
        if (panne.empty()) lignes(0);
        envoyer_attente();
        ftdi_set_bitmode(contexte, 0, BITMODE_RESET);
        liberer();
    }
    if (contexte) {
        ftdi_free(contexte);
        contexte = nullptr;
    }
    if (abaissee_hz)
        std::fprintf(stderr, "eeprom9x46: SK ran at %u Hz, under --clock %u: the part in the socket takes no more\n",
                     abaissee_hz, horloge_hz);
    abaissee_hz = 0;
    en_place_hz = 0;
    if (panne.empty()) return 0;
    std::fprintf(stderr, "eeprom9x46: the FTDI device stopped answering: %s\n", panne.c_str());
    panne.clear();
    return 1;
}

uint8_t broches_de(uint8_t etat) {
    return static_cast<uint8_t>((etat & LIGNE_CS ? BROCHE_CS : 0) | (etat & LIGNE_SK ? BROCHE_SK : 0) |
                                (etat & LIGNE_DI ? BROCHE_DI : 0));
}

// Held back, as it brings no answer.
void lignes(uint8_t etat) {
    accorder(etat & LIGNE_SK);
    const uint8_t avant = broches;
    broches = broches_de(etat);
    if (mpsse)
        en_attente.insert(en_attente.end(), {MPSSE_BAS, broches, SORTIES});
    else
        en_attente.push_back(broches);
    // CS falling held low as in a frame (traduire_mpsse); a state of
    // synchronous bit-bang is held that long already.
    if (mpsse && (avant & BROCHE_CS) && !(broches & BROCHE_CS))
        en_attente.insert(en_attente.end(), {MPSSE_IMPULSIONS_BITS, 0x00});
}

// One look at DO: on the MPSSE the pins read; in synchronous bit-bang, the
// pins as they are, read as the same state goes out again.
Envoi regard() {
    Envoi e;
    if (mpsse)
        e.octets = {MPSSE_LIRE_BAS};
    else
        e.octets = {broches};
    e.lieux.push_back({0, BROCHE_DO});
    e.reponse = 1;
    return e;
}

void attente_mpsse(std::vector<uint8_t>& o, uint32_t us);

// On the MPSSE the status shows some time after CS rose, which the looks
// that go out with it would not leave: the first waits one pulse of SK
// more, DI low (no start bit for the chip).
void attente_statut(std::vector<uint8_t>& o) {
    if (mpsse && (broches & BROCHE_CS)) o.insert(o.end(), {MPSSE_IMPULSIONS_BITS, 0x00});
}

uint8_t lire_do() {
    accorder(false);
    Envoi e = regard();
    std::vector<uint8_t> avant;
    attente_statut(avant);
    e.octets.insert(e.octets.begin(), avant.begin(), avant.end());
    if (mpsse) e.octets.push_back(MPSSE_IMMEDIAT);
    return echanger_apres_attente(e)[0];
}

// A wait of us microseconds timed by the MPSSE: SK's pulses with no data,
// DI held (low in a ready poll, which the chip takes as no start bit), at
// the rate in place, never shorter.
void attente_mpsse(std::vector<uint8_t>& o, uint32_t us) {
    const uint64_t hz = frequence_mpsse(diviseur_mpsse(en_place_hz ? en_place_hz : horloge_voulue()));
    uint64_t impulsions = (static_cast<uint64_t>(us) * hz + 999999) / 1000000;
    for (; impulsions >= 8;) {
        const uint64_t octets = impulsions / 8 > 0x10000 ? 0x10000 : impulsions / 8;
        o.insert(o.end(), {MPSSE_IMPULSIONS_OCTETS, static_cast<uint8_t>((octets - 1) & 0xFF),
                           static_cast<uint8_t>((octets - 1) >> 8)});
        impulsions -= 8 * octets;
    }
    if (impulsions) o.insert(o.end(), {MPSSE_IMPULSIONS_BITS, static_cast<uint8_t>(impulsions - 1)});
}

// The ready poll's looks, CS high: on the MPSSE each after its wait, timed
// by the engine, all in one exchange with what is held back; the FT232R's
// waits are the host's, the first look going out with what is held back.
int sonder(const uint32_t* ecarts_us, uint32_t nb) {
    accorder(false);
    if (!mpsse) {
        for (uint32_t k = 0; k < nb; k++) {
            if (ecarts_us[k]) attendre_jusqu_a_us(horloge_us() + ecarts_us[k], ecarts_us[k]);
            if (lire_do()) return static_cast<int>(k);
        }
        return -1;
    }
    Envoi e;
    attente_statut(e.octets);
    for (uint32_t k = 0; k < nb; k++) {
        attente_mpsse(e.octets, ecarts_us[k]);
        e.octets.push_back(MPSSE_LIRE_BAS);
        e.lieux.push_back({e.reponse++, BROCHE_DO});
    }
    e.octets.push_back(MPSSE_IMMEDIAT);
    const std::vector<uint8_t> vus = echanger_apres_attente(e);
    for (uint32_t k = 0; k < nb; k++)
        if (vus[k]) return static_cast<int>(k);
    return -1;
}

// What is held back goes out first: a failure is known once it has.
int defaut(char* appel, size_t taille) {
    envoyer_attente();
    if (panne.empty()) return 0;
    if (appel && taille) std::snprintf(appel, taille, "USB transfer");
    return EIO;
}

bool choix_valide(const char* choix) {
    Critere c;
    return choix && lire_critere(choix, c);
}

// --clock HZ: digits alone, 1 to HORLOGE_MAX_HZ; not given, the part's rate.
int regler(const char* option, const char* valeur, char* message, size_t taille) {
    if (std::strcmp(option, "clock") != 0) return -1;
    if (!valeur) {
        horloge_hz = 0;
        return 0;
    }
    uint64_t hz = 0;
    bool chiffres = *valeur != 0;
    for (const char* c = valeur; *c && chiffres; c++) {
        chiffres = *c >= '0' && *c <= '9';
        if (chiffres && hz <= HORLOGE_MAX_HZ) hz = hz * 10 + static_cast<uint64_t>(*c - '0');
    }
    if (!chiffres || hz < 1 || hz > HORLOGE_MAX_HZ) {
        std::snprintf(message, taille,
                      "eeprom9x46: invalid clock '%s' (--clock 1 to %u, in Hz: SK's highest rate, lowered to "
                      "what the part in the socket takes)\n",
                      citer(valeur).c_str(), HORLOGE_MAX_HZ);
        return 2;
    }
    horloge_hz = static_cast<uint32_t>(hz);
    return 0;
}

// The supply is the board's: the lines go low, as with the supply off.
void alimentation(uint8_t) { lignes(0); }

void cadence(uint32_t demi_periode_ns) { horloge_type_hz = horloge_pour(demi_periode_ns); }

// A frame that samples nothing is held back.
void vider(const uint8_t* trame, size_t nb, uint8_t* echantillons) {
    accorder(true);
    const Envoi envoi = mpsse ? traduire_mpsse(trame, nb, broches) : traduire_synchrone(trame, nb, broches);
    if (envoi.lieux.empty()) {
        en_attente.insert(en_attente.end(), envoi.octets.begin(), envoi.octets.end());
        return;
    }
    const std::vector<uint8_t> vus = echanger_apres_attente(envoi);
    std::copy(vus.begin(), vus.end(), echantillons);
}

}  // namespace

std::vector<Appareil> lister() {
    std::vector<Appareil> v;
    std::string message;
    if (ouvert || !initialiser(message)) return v;
    ftdi_device_list* liste = nullptr;
    for (libusb_device* d : trouver(Critere{}, liste)) {
        libusb_device_descriptor desc;
        libusb_get_device_descriptor(d, &desc);
        Appareil a{libusb_get_bus_number(d), libusb_get_device_address(d), desc.idProduct, "", "", false, ""};
        const int r = essai_ouverture(d);
        if (r == 0) {
            a.accessible = true;
            chaines(d, a.description, a.serie);
        } else {
            a.raison = r == LIBUSB_ERROR_ACCESS ? "not for this user (see the udev rule in the README)"
                                                 : libusb_strerror(r);
        }
        v.push_back(a);
    }
    if (liste) ftdi_list_free(&liste);
    ftdi_free(contexte);
    contexte = nullptr;
    // By their place, as lsusb lists them.
    std::sort(v.begin(), v.end(), [](const Appareil& a, const Appareil& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.adresse < b.adresse;
    });
    return v;
}

int lister_texte(char* texte, size_t taille) {
    std::string t;
    const std::vector<Appareil> v = lister();
    for (const Appareil& a : v) {
        char place[32];
        std::snprintf(place, sizeof place, "d:%03d/%03d", a.bus, a.adresse);
        t += std::string("ftdi at ") + place;
        if (a.accessible)
            t += (a.serie.empty() ? std::string("") : " (s:" + citer(a.serie) + ")") + ": " + nom_puce(a.produit) +
                 " \"" + citer(a.description) + "\", may be opened";
        else
            t += std::string(": ") + nom_puce(a.produit) + ", " + a.raison;
        t += "\n";
    }
    if (taille) std::snprintf(texte, taille, "%s", t.c_str());
    return static_cast<int>(v.size());
}

void regler_horloge(uint32_t hz) { horloge_hz = hz > HORLOGE_MAX_HZ ? HORLOGE_MAX_HZ : hz; }
uint32_t horloge() { return horloge_hz; }

uint32_t horloge_pour(uint32_t demi_periode_ns) {
    if (demi_periode_ns == 0) return HORLOGE_MAX_HZ;
    const uint32_t hz = static_cast<uint32_t>(500000000ull / demi_periode_ns);
    return hz > HORLOGE_MAX_HZ ? HORLOGE_MAX_HZ : hz;
}

}  // namespace ftdi

// SK's half period at the highest clock: half a microsecond; slower for a
// part that takes less.
const Adaptateur9x46 ADAPTATEUR_FTDI9x46 = {
    "ftdi",
    ftdi::ouvrir,
    ftdi::rendre_root,
    ftdi::fermer,
    ftdi::lignes,
    ftdi::lire_do,
    ftdi::alimentation,
    ftdi::vider,
    ftdi::defaut,
    ftdi::choix_valide,
    "i:VENDOR:PRODUCT, s:SERIAL or d:BUS/DEVICE, as libftdi names devices",
    ftdi::lister_texte,
    ftdi::regler,
    0,
    500,
    FLUX_OCTETS,
    ftdi::cadence,
    ftdi::sonder,
    ftdi::envoyer_attente,
};
