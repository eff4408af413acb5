// The user-space gpiochip preloaded into the real program (LD_PRELOAD), a
// Raspberry Pi's main chip with the chip model on its lines, on the machine's
// clock. Set by the environment:
//   EEPROM9X46_FAUX_GPIO_PUCE   the part in the socket: "93c46", "93c46-8",
//                               "nmc9306"...; "none" for an empty socket
//   EEPROM9X46_FAUX_GPIO_IMAGE  its content, one register a line in
//                               hexadecimal, read at the start (missing:
//                               blank) and written back at the end
//   EEPROM9X46_FAUX_GPIO_VCC    the supply line's offset; unset: fixed
//   EEPROM9X46_FAUX_GPIO_PRISE  a line held by a driver ("spi0 CS0")
//   EEPROM9X46_FAUX_GPIO_TIRAGE the board's pull on DO: "down" (unset), as
//                               a Pi's GPIO 23 at power-on; "up", a
//                               resistor fitted
//   EEPROM9X46_FAUX_GPIO_BIAIS  how the kernel takes a bias: "applied"
//                               (unset), "unknown" (before Linux 5.5),
//                               "ignored" (a driver that cannot pull)
//   EEPROM9X46_FAUX_GPIO_JOURNAL a file that gets the fake's record at the
//                               end, every open() of the process in it
//   EEPROM9X46_FAUX_GPIO_DEBRANCHE the chip unplugged at that line call
//   EEPROM9X46_FAUX_GPIO_AUTRES set: beside the Pi's chip, under
//                               /dev/gpiochip4 a serial port's node and
//                               under /dev/gpiochip5 a file that root alone
//                               may open, stand-ins never to be opened
// Under the other /dev/gpiochipN names, nothing.
// The socket: CS on 17, SK on 27, DI on 22, DO on 23.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chip/types9x46.h"
#include "gpiochip_factice.h"
#include "modele/puce9x46.h"

namespace {

std::string image, journal;

const char* variable(const char* nom) {
    const char* v = std::getenv(nom);
    return v && *v ? v : nullptr;
}

void ecrire_journal() {
    if (journal.empty()) return;
    FILE* f = std::fopen(journal.c_str(), "w");
    if (!f) return;
    for (const std::string& l : gpiochip_factice::journal()) std::fprintf(f, "%s\n", l.c_str());
    std::fclose(f);
}

void ecrire_image() {
    modele::finir_cycle();
    if (image.empty() || !modele::type()) return;
    FILE* f = std::fopen(image.c_str(), "w");
    if (!f) return;
    for (int r = 0; r < modele::nb_registres(); r++) std::fprintf(f, "%04X\n", modele::contenu(r));
    std::fclose(f);
}

void configurer() {
    const char* puce = variable("EEPROM9X46_FAUX_GPIO_PUCE");
    if (!puce) return;
    modele::reinitialiser();
    const std::string nom = puce;
    if (nom == "none") {
        modele::choisir_type(nullptr);
    } else {
        const bool octets = nom.size() > 2 && nom.compare(nom.size() - 2, 2, "-8") == 0;
        const TypeMemoire9x46* t = TypeDeNom9x46(nom.substr(0, octets ? nom.size() - 2 : nom.size()).c_str(),
                                                 octets ? 8 : 16);
        if (!t) {
            std::fprintf(stderr, "fake gpiochip: unknown part %s\n", puce);
            std::exit(99);
        }
        modele::choisir_type(t);
    }
    if (const char* i = variable("EEPROM9X46_FAUX_GPIO_IMAGE")) {
        image = i;
        if (FILE* f = std::fopen(i, "r")) {
            unsigned v = 0;
            for (int r = 0; r < modele::nb_registres() && std::fscanf(f, "%x", &v) == 1; r++)
                modele::ecrire_contenu(r, static_cast<uint16_t>(v));
            std::fclose(f);
        }
    }
    namespace faux = gpiochip_factice;
    faux::Puce pi = faux::puce_pi(0);
    faux::Socle socle;
    if (const char* vcc = variable("EEPROM9X46_FAUX_GPIO_VCC")) socle.vcc = std::atoi(vcc);
    if (const char* prise = variable("EEPROM9X46_FAUX_GPIO_PRISE")) pi.lignes[8].consommateur = prise;
    const char* tirage = variable("EEPROM9X46_FAUX_GPIO_TIRAGE");
    modele::tirer_do(tirage && std::string(tirage) == "up");
    if (const char* biais = variable("EEPROM9X46_FAUX_GPIO_BIAIS")) {
        const std::string b = biais;
        pi.biais = b == "unknown" ? faux::Biais::inconnu : b == "ignored" ? faux::Biais::ignore : faux::Biais::applique;
    }
    std::vector<faux::Puce> puces = {pi};
    if (variable("EEPROM9X46_FAUX_GPIO_AUTRES")) {
        puces.push_back(faux::puce_pi(4));
        puces.back().nature = faux::Nature::serie;
        puces.push_back(faux::puce_pi(5));
        puces.back().nature = faux::Nature::fichier_root;
    }
    faux::installer(puces, socle, true);
    if (const char* j = variable("EEPROM9X46_FAUX_GPIO_JOURNAL")) {
        journal = j;
        faux::noter_toute_ouverture(true);
        std::atexit(ecrire_journal);
    }
    if (const char* n = variable("EEPROM9X46_FAUX_GPIO_DEBRANCHE")) faux::debrancher_apres(std::strtoull(n, nullptr, 10));
    std::atexit(ecrire_image);
}

struct Brancher {
    Brancher() { gpiochip_factice::au_premier_appel = configurer; }
} brancher;

}  // namespace
