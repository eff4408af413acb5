// An emulated USB adapter for another process, the one named first on the
// command line (ch341a; ft232h, ft2232h, ft4232h or ft232r for FTDI's
// bridges): the bench's settings read from the environment as the simulated
// bench reads them (the chip, its organisation, its image, log, cycle and
// status), the device plugged into a umockdev testbed whose folder goes out
// on stdout, one line; then it serves the program started with UMOCKDEV_DIR
// set to that folder under umockdev's preload, until its stdin ends (the
// program holds the other end). The bench's log also receives each line
// state the emulation finds held too short, as a fault. Status 0, 2 on a
// refused setting (with an empty bus), 3 for an emulation it does not have.
// For the adapters' device check, cle and concentrateur plug a USB stick or
// a hub there instead, bound to their kernel drivers; EEPROM9X46_ESSAI_USB_
// PILOTE binds that driver to the device plugged, and EEPROM9X46_ESSAI_USB_
// ACTES names a file that receives, as the program is gone, what usbfs was
// asked of the device (a line each) and then the driver bound to it then
// ("driver: NAME", empty for none).
//
// EEPROM9X46_USB_SIGNAL=N:SIGNAL (test only): at the program's Nth bulk OUT
// transfer, before the device takes it, the program (this server's parent,
// par_usb.py having become it) gets SIGNAL, noted in the bench's log as
// "signal: SIGNAL before transfer N"; a signal at a chosen point of the
// exchange, whatever the machine's load.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/banc.h"
#include "bench/journal_banc.h"
#include "modele/puce9x46.h"
#include "tests/ch341a/emulation.h"
#include "tests/ftdi/emulation.h"
#include "usb_factice.h"

namespace {

void noter_ecart(const std::string& e) { banc::journal_noter(modele::temps(), "fault: " + e); }

// What the server asks of an emulation: the device, then a long session on
// the machine's clock with each fault told.
struct Emulation {
    const char* nom;
    usb_factice::Appareil (*appareil)();
    void (*servir)();
};

void servir_ch341a() {
    emulation_ch341a::garder_journal(false);
    emulation_ch341a::signaler_ecarts(noter_ecart);
    emulation_ch341a::suivre_horloge();
}

// EEPROM9X46_ESSAI_USB_AUTRES=FILE: a USB stick (bus 1 device 4, usb-storage
// bound) and a hub (1/5, hub) beside the adapter, whose own driver is bound
// too (ftdi_sio for FTDI's); what was asked of each goes into FILE at the
// end, a line "BUS/DEVICE: request" each.
const char* fichier_autres() { return std::getenv("EEPROM9X46_ESSAI_USB_AUTRES"); }

void ecrire_appels(const char* chemin) {
    // Whole or not at all: the test waits for it to appear.
    const std::string partiel = std::string(chemin) + ".part";
    FILE* f = std::fopen(partiel.c_str(), "w");
    if (!f) return;
    const int places[][2] = {{1, 4}, {1, 5}, {3, 7}};
    for (const auto& p : places)
        for (const std::string& a : usb_factice::actes(p[0], p[1])) std::fprintf(f, "%d/%d: %s\n", p[0], p[1], a.c_str());
    std::fclose(f);
    std::rename(partiel.c_str(), chemin);
}

void servir_ftdi() {
    emulation_ftdi::garder_journal(false);
    emulation_ftdi::signaler_ecarts(noter_ecart);
    emulation_ftdi::suivre_horloge();
    // EEPROM9X46_ESSAI_FTDI_PANNE=fermeture:N: the N-th transfer that only
    // sets the lines low stalls, and those after it (a command's close).
    const char* panne = std::getenv("EEPROM9X46_ESSAI_FTDI_PANNE");
    if (panne && std::strncmp(panne, "fermeture:", 10) == 0)
        emulation_ftdi::tomber_en_panne(emulation_ftdi::Panne::fermeture, std::atoi(panne + 10));
    // The bridge, plugged in last, with its serial driver; then the others.
    if (fichier_autres()) {
        usb_factice::lier_pilote("ftdi_sio");
        usb_factice::brancher(1, 4, usb_factice::cle_usb());
        usb_factice::lier_pilote("usb-storage");
        usb_factice::brancher(1, 5, usb_factice::concentrateur_usb());
        usb_factice::lier_pilote("hub");
    }
}

void servir_rien() {}

// EEPROM9X46_USB_SIGNAL: the transfer and the signal, 0 for none.
unsigned long transfert_du_signal = 0;
int signal_a_envoyer = 0;
unsigned long transferts_vus = 0;
bool (*sortie_de_l_appareil)(uint8_t, const uint8_t*, size_t) = nullptr;

bool sortie_comptee(uint8_t point, const uint8_t* octets, size_t n) {
    if (++transferts_vus == transfert_du_signal) {
        banc::journal_noter(modele::temps(), "signal: " + std::to_string(signal_a_envoyer) + " before transfer " +
                                                 std::to_string(transferts_vus));
        kill(getppid(), signal_a_envoyer);
    }
    return sortie_de_l_appareil(point, octets, n);
}

// "N:SIGNAL", both whole numbers; false when it is not that.
bool lire_signal(const char* v) {
    char* fin = nullptr;
    transfert_du_signal = std::strtoul(v, &fin, 10);
    if (fin == v || *fin != ':') return false;
    const char* s = fin + 1;
    signal_a_envoyer = static_cast<int>(std::strtol(s, &fin, 10));
    return fin != s && *fin == 0 && transfert_du_signal > 0 && signal_a_envoyer > 0 && signal_a_envoyer < NSIG;
}

const Emulation EMULATIONS[] = {
    {"cle", usb_factice::cle_usb, servir_rien},
    {"concentrateur", usb_factice::concentrateur_usb, servir_rien},
    {"ch341a", [] { return emulation_ch341a::appareil(); }, servir_ch341a},
    {"ft232h", [] { return emulation_ftdi::appareil(emulation_ftdi::Puce::ft232h); }, servir_ftdi},
    {"ft2232h", [] { return emulation_ftdi::appareil(emulation_ftdi::Puce::ft2232h); }, servir_ftdi},
    {"ft4232h", [] { return emulation_ftdi::appareil(emulation_ftdi::Puce::ft4232h); }, servir_ftdi},
    {"ft232r", [] { return emulation_ftdi::appareil(emulation_ftdi::Puce::ft232r); }, servir_ftdi},
};

}  // namespace

int main(int argc, char** argv) {
    const Emulation* e = nullptr;
    for (const Emulation& x : EMULATIONS)
        if (argc > 1 && std::strcmp(argv[1], x.nom) == 0) e = &x;
    if (!e) {
        std::fprintf(stderr, "usage: %s ch341a|ft232h|ft2232h|ft4232h|ft232r|cle|concentrateur\n", argv[0]);
        return 3;
    }
    // A setting the bench would refuse once the program opens its port:
    // the bus stays empty, so that the program still says first what it
    // refuses of its own arguments, then that it finds no adapter.
    std::string erreur;
    bool pris = banc::lire_reglages(erreur);
    // The server of the command before holds the image until its testbed's
    // folder is removed, which a loaded machine makes slow: the next command
    // of a suite waits for it, as it would not have to on the bench, whose
    // lock goes with the program. Nothing is opened before the image.
    for (int essai = 0; !pris && essai < 500 && erreur.find("another program is using it") != std::string::npos;
         essai++) {
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        erreur.clear();
        pris = banc::lire_reglages(erreur);
    }
    usb_factice::Appareil appareil = e->appareil();
    if (const char* v = std::getenv("EEPROM9X46_USB_SIGNAL"); v && *v) {
        if (!lire_signal(v)) {
            std::fputs("invalid EEPROM9X46_USB_SIGNAL: N:SIGNAL expected, two whole numbers\n", stderr);
            return 3;
        }
        sortie_de_l_appareil = appareil.sortie;
        appareil.sortie = sortie_comptee;
    }
    usb_factice::brancher(3, 7, appareil);
    const char* pilote = std::getenv("EEPROM9X46_ESSAI_USB_PILOTE");
    if (std::strcmp(e->nom, "cle") == 0) pilote = "usb-storage";
    if (std::strcmp(e->nom, "concentrateur") == 0) pilote = "hub";
    if (pilote && *pilote) usb_factice::lier_pilote(pilote);
    if (!pris) usb_factice::debrancher();
    e->servir();
    std::printf("%s\n", usb_factice::racine().c_str());
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    if (const char* actes = std::getenv("EEPROM9X46_ESSAI_USB_ACTES")) {
        std::string t;
        for (const std::string& a : usb_factice::actes(3, 7)) t += a + "\n";
        t += "driver: " + usb_factice::pilote(3, 7) + "\n";
        // Whole or not at all, for the test that waits for it.
        const std::string provisoire = std::string(actes) + ".tmp";
        if (std::FILE* f = std::fopen(provisoire.c_str(), "w")) {
            const bool ecrit = std::fwrite(t.data(), 1, t.size(), f) == t.size();
            if (std::fclose(f) == 0 && ecrit) std::rename(provisoire.c_str(), actes);
        }
    }
    // The program is gone, perhaps killed, and whoever started it may be
    // removing the folder already: nothing more is written there. The
    // image holds each cycle from its end on, and the log each line as it
    // came. Only the testbed's own folder goes.
    if (fichier_autres()) ecrire_appels(fichier_autres());
    usb_factice::retirer_banc();
    _exit(pris ? 0 : 2);
}
