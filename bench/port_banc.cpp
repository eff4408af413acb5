// A standard PC parallel port with the adapter behind it and an NMC9306 or
// NMC9346 in its socket, behaving as the parts' data sheets describe.
//
// Wiring: data D1 = SK, D2 = CS, D3 = DI, D4-D7 = supply, status bit 3 = DO.
// The port answers at each of the three usual bases, as if the adapter sat on
// whichever one the program addresses.
//
// How one write of the data register is seen: the lines of a real port settle
// within nanoseconds of each other, in no order one can rely on, so a write
// that changes several lines is judged by what the part requires around the
// rising edge of SK, the only edge on which it samples DI:
//  - CS falling ends the instruction, whatever SK and DI do in the same write
//    (the part ignores SK and DI once deselected): the link's end state
//    (0, 0, 0) from (1, 0, x) is a clean end.
//  - DI changing as SK falls is harmless: DI need only be held for a short
//    time after the rising edge, and the part does not look at it again until
//    the next one. Not a fault.
//  - DI changing as SK rises leaves the part no set-up time: the bit is
//    taken as the new level, and the fault is recorded.
//  - DI changing while SK stays high is recorded.
//  - SK rising in the write that raises CS is no clock edge (CS needs its
//    set-up time before SK rises).
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "banc.h"
#include "fichiers_banc.h"
#include "journal_banc.h"
#include "platform/citer.h"
#include "platform/port.h"

namespace banc {
namespace {

constexpr uint8_t BIT_SK = 0x02;
constexpr uint8_t BIT_CS = 0x04;
constexpr uint8_t BIT_DI = 0x08;
constexpr uint8_t LIGNES = BIT_SK | BIT_CS | BIT_DI;
constexpr uint8_t ALIMENTATION = 0xF0;

// Status bits other than DO, as a port with nothing else on its inputs shows
// them: the unused low bits and the pulled-up SELECT, PAPER OUT and ACK
// inputs read 1, BUSY (inverted by the port) reads 0.
constexpr uint8_t ETAT_FIXE = 0x77;
constexpr uint8_t BIT_DO = 0x08;

constexpr uint64_t DUREE_CYCLE_US = 10000;  // self-timed programming, the parts' worst case
constexpr size_t RELEVES_MAX = 100000;      // enough for any session worth reading

enum class Phase {
    repos,           // CS low
    attente_depart,  // CS high, leading zeros
    code,            // the 2 opcode and 6 address bits
    donnees,         // the 16 data bits of WRITE or WRAL
    lecture,         // READ: the dummy 0 then D15 down to D0 on DO
    complete,        // every bit in, waiting for CS to fall
};

// Why the instruction being clocked in will do nothing. Its bits are still
// followed, so that the log can say which instruction it was.
enum class SansEffet {
    non,
    occupee,       // begun during a programming cycle: the chip ignores it
    hors_tension,  // sent with the supply off: no chip logic runs
};

enum class Programmation { ecriture, effacement, tout_effacer, tout_ecrire };

// Every register 0xFFFF: the chip in the socket before anything is set, as a
// new part comes.
constexpr std::array<uint16_t, 64> memoire_vierge() {
    std::array<uint16_t, 64> m{};
    for (uint16_t& mot : m) mot = 0xFFFF;
    return m;
}

struct Banc {
    Puce puce = Puce::nmc9346;
    std::array<uint16_t, 64> memoire = memoire_vierge();
    uint8_t donnees = 0;
    uint8_t controle = 0;
    uint64_t temps = 0;  // microseconds

    bool alimentee = false;
    bool permise = false;

    Phase phase = Phase::repos;
    SansEffet sans_effet = SansEffet::non;
    int nb_bits = 0;
    uint8_t code = 0;
    uint16_t valeur = 0;  // data coming in, or the register going out
    bool sortie = true;   // DO while reading

    bool cycle = false;
    uint64_t fin_cycle = 0;
    Programmation programmation = Programmation::ecriture;
    int registre = 0;
    uint16_t donnee = 0;

    std::vector<Releve> releves;

    bool reglages_lus = false;
    std::string chemin_image;  // empty: no image file
    std::string image_en_retard;  // why the last rewrite failed; empty when it did not
};

Banc banc_;

void vider_memoire() { banc_.memoire = memoire_vierge(); }

int registres() {
    switch (banc_.puce) {
        case Puce::nmc9306: return 16;
        case Puce::nmc9346: return 64;
        case Puce::aucune: break;
    }
    return 0;
}

// The NMC9306 decodes only the low 4 of the 6 address bits.
int registre_de(uint8_t code) { return code & (registres() - 1); }

void relever(Defaut genre) {
    if (banc_.releves.size() >= RELEVES_MAX) return;
    banc_.releves.push_back({genre, banc_.temps});
    journal_noter(banc_.temps, std::string("fault: ") + nom(genre));
}

bool niveau_do() {
    if (banc_.puce == Puce::aucune) return true;  // an empty socket: DO floats high
    if (!banc_.alimentee || !(banc_.donnees & BIT_CS)) return true;  // floats high
    if (banc_.phase == Phase::lecture && banc_.sans_effet == SansEffet::non) return banc_.sortie;
    return !banc_.cycle;  // busy 0, ready 1
}

Lignes niveaux() {
    return {(banc_.donnees & BIT_CS) != 0, (banc_.donnees & BIT_SK) != 0,
            (banc_.donnees & BIT_DI) != 0, niveau_do(), banc_.alimentee};
}

void fin_de_cycle() {
    banc_.cycle = false;
    switch (banc_.programmation) {
        case Programmation::ecriture: banc_.memoire[banc_.registre] = banc_.donnee; break;
        case Programmation::effacement: banc_.memoire[banc_.registre] = 0xFFFF; break;
        case Programmation::tout_effacer:
            for (int r = 0; r < registres(); r++) banc_.memoire[r] = 0xFFFF;
            break;
        case Programmation::tout_ecrire:
            for (int r = 0; r < registres(); r++) banc_.memoire[r] = banc_.donnee;
            break;
    }
    trace_noter(banc_.fin_cycle, niveaux());
    if (!banc_.chemin_image.empty()) {
        // Nowhere to say it on the operator's screen; the content is still
        // right in the chip, only the file lags: said once, at exit.
        std::string raison;
        if (image_ecrire(banc_.chemin_image, banc_.memoire.data(), registres(), raison))
            banc_.image_en_retard.clear();
        else
            banc_.image_en_retard = raison;
    }
}

// At the end of the session, the image gets one more chance; one line on
// stderr if it still lags behind the chip, and false. At exit this runs after
// the terminal is given back, its handler being registered later.
bool rattraper_image() {
    if (banc_.chemin_image.empty() || banc_.image_en_retard.empty()) return true;
    banc_.image_en_retard.clear();
    std::string raison;
    if (image_ecrire(banc_.chemin_image, banc_.memoire.data(), registres(), raison)) return true;
    std::fprintf(stderr,
                 "eeprom9x46-sim: EEPROM9X46_SIM_IMAGE \"%s\" does not hold the chip's last "
                 "programming: %s\n",
                 citer(banc_.chemin_image).c_str(), raison.c_str());
    return false;
}

// Brings the chip up to the bench time: a cycle due by now ends.
void avancer() {
    if (banc_.cycle && banc_.temps >= banc_.fin_cycle) fin_de_cycle();
}

void front_montant(bool bit) {
    switch (banc_.phase) {
        case Phase::attente_depart:
            if (!bit) return;  // leading zeros
            if (banc_.sans_effet == SansEffet::non && banc_.cycle) {
                relever(Defaut::instruction_pendant_cycle);
                banc_.sans_effet = SansEffet::occupee;
            }
            banc_.phase = Phase::code;
            banc_.nb_bits = 0;
            banc_.code = 0;
            return;
        case Phase::code:
            banc_.code = static_cast<uint8_t>(banc_.code << 1 | bit);
            if (++banc_.nb_bits < 8) return;
            banc_.nb_bits = 0;
            banc_.valeur = 0;
            switch (banc_.code >> 6) {
                case 2:  // READ
                    banc_.phase = Phase::lecture;
                    banc_.valeur = banc_.memoire[registre_de(banc_.code)];
                    banc_.sortie = false;  // the dummy 0
                    break;
                case 1:  // WRITE
                    banc_.phase = Phase::donnees;
                    break;
                case 0:  // WRAL takes data; EWEN, EWDS and ERAL none
                    banc_.phase = ((banc_.code >> 4) & 3) == 1 ? Phase::donnees : Phase::complete;
                    break;
                default:  // ERASE
                    banc_.phase = Phase::complete;
                    break;
            }
            return;
        case Phase::donnees:
            banc_.valeur = static_cast<uint16_t>(banc_.valeur << 1 | bit);
            if (++banc_.nb_bits == 16) banc_.phase = Phase::complete;
            return;
        case Phase::lecture:
            // Past D0 DO keeps showing it; the parts have no sequential read.
            if (banc_.nb_bits < 16) {
                banc_.sortie = (banc_.valeur >> (15 - banc_.nb_bits)) & 1;
                banc_.nb_bits++;
            }
            return;
        default:  // further pulses after a complete instruction are ignored
            return;
    }
}

// The instruction clocked in so far, as the log names it: "READ 05 -> 1234",
// "WRITE 05 <- ABCD", "ERAL"; the register as the chip decodes it.
std::string description() {
    if (banc_.phase == Phase::code) return "incomplete instruction";
    char t[32];
    const int registre = registre_de(banc_.code);
    const bool avec_donnees = banc_.phase == Phase::complete;
    switch (banc_.code >> 6) {
        case 2:
            if (banc_.sans_effet == SansEffet::non)
                std::snprintf(t, sizeof t, "READ %02X -> %04X", registre, banc_.valeur);
            else
                std::snprintf(t, sizeof t, "READ %02X", registre);
            return t;
        case 1:
            if (avec_donnees)
                std::snprintf(t, sizeof t, "WRITE %02X <- %04X", registre, banc_.valeur);
            else
                std::snprintf(t, sizeof t, "WRITE %02X", registre);
            return t;
        case 3: std::snprintf(t, sizeof t, "ERASE %02X", registre); return t;
        default: break;
    }
    switch ((banc_.code >> 4) & 3) {
        case 3: return "EWEN";
        case 0: return "EWDS";
        case 2: return "ERAL";
        default:
            if (!avec_donnees) return "WRAL";
            std::snprintf(t, sizeof t, "WRAL <- %04X", banc_.valeur);
            return t;
    }
}

void programmer(Programmation programmation, int registre, uint16_t donnee) {
    if (!banc_.permise) {
        relever(Defaut::ecriture_interdite);
        return;
    }
    banc_.cycle = true;
    banc_.fin_cycle = banc_.temps + DUREE_CYCLE_US;
    banc_.programmation = programmation;
    banc_.registre = registre;
    banc_.donnee = donnee;
}

// CS has fallen: a complete instruction takes effect now.
void fin_instruction() {
    if (banc_.sans_effet != SansEffet::non) {
        // Only leading zeros came: no instruction to speak of.
        if (banc_.phase != Phase::repos && banc_.phase != Phase::attente_depart)
            journal_noter(banc_.temps, description() + (banc_.sans_effet == SansEffet::occupee
                                                            ? " refused: busy"
                                                            : " ignored: no supply"));
        banc_.phase = Phase::repos;
        banc_.sans_effet = SansEffet::non;
        return;
    }
    switch (banc_.phase) {
        case Phase::code:
        case Phase::donnees: relever(Defaut::instruction_incomplete); break;
        case Phase::lecture:
            journal_noter(banc_.temps, description());
            if (banc_.nb_bits < 16) relever(Defaut::instruction_incomplete);
            break;
        case Phase::complete: {
            // EWEN and EWDS are the only ones that a locked chip takes.
            const int sous_code = (banc_.code >> 4) & 3;
            const bool verrouillage = (banc_.code >> 6) == 0 && (sous_code == 3 || sous_code == 0);
            journal_noter(banc_.temps, description() + (!verrouillage && !banc_.permise
                                                            ? " refused: locked"
                                                            : ""));
            switch (banc_.code >> 6) {
                case 1: programmer(Programmation::ecriture, registre_de(banc_.code), banc_.valeur); break;
                case 3: programmer(Programmation::effacement, registre_de(banc_.code), 0xFFFF); break;
                default:
                    switch ((banc_.code >> 4) & 3) {
                        case 3: banc_.permise = true; break;   // EWEN
                        case 0: banc_.permise = false; break;  // EWDS
                        case 2: programmer(Programmation::tout_effacer, 0, 0xFFFF); break;
                        case 1: programmer(Programmation::tout_ecrire, 0, banc_.valeur); break;
                    }
                    break;
            }
            break;
        }
        default: break;
    }
    banc_.phase = Phase::repos;
}

// One write of the data register as the chip's inputs see it, the supply on
// or (with alimentee false) off: then nothing is checked and nothing takes
// effect, and the bits are followed only to name the instruction in the log.
void suivre_lignes(uint8_t avant, uint8_t valeur, bool alimentee) {
    const bool cs_avant = avant & BIT_CS, cs = valeur & BIT_CS;
    const bool sk_avant = avant & BIT_SK, sk = valeur & BIT_SK;
    const bool di_avant = avant & BIT_DI, di = valeur & BIT_DI;
    if (!cs) {
        if (cs_avant) fin_instruction();
        return;
    }
    if (!cs_avant) {
        banc_.phase = Phase::attente_depart;
        banc_.sans_effet = alimentee ? SansEffet::non : SansEffet::hors_tension;
        return;
    }
    if (alimentee && sk_avant && sk && di != di_avant) relever(Defaut::di_instable);
    if (!sk_avant && sk) {
        if (alimentee && di != di_avant) relever(Defaut::di_instable);
        front_montant(di);
    }
}

void ecrire_donnees(uint8_t valeur) {
    const uint8_t avant = banc_.donnees;
    banc_.donnees = valeur;
    const bool alimentee = (valeur & ALIMENTATION) == ALIMENTATION;

    if (!alimentee) {
        if (banc_.alimentee) {
            if (banc_.cycle) relever(Defaut::coupure_pendant_cycle);  // abandoned
            banc_.cycle = false;
            banc_.alimentee = false;
            banc_.permise = false;
            banc_.phase = Phase::repos;
            banc_.sans_effet = SansEffet::non;
        }
        if (banc_.puce == Puce::aucune) return;
        // The inputs' protection diodes would feed the unpowered chip.
        if (valeur & LIGNES) relever(Defaut::lignes_hors_tension);
        suivre_lignes(avant, valeur, false);
        return;
    }
    if (!banc_.alimentee) {
        // Power-up: write-disabled, instruction logic afresh, no clock edge.
        banc_.alimentee = true;
        banc_.permise = false;
        banc_.phase = (valeur & BIT_CS) ? Phase::attente_depart : Phase::repos;
        banc_.sans_effet = SansEffet::non;
        return;
    }
    if (banc_.puce == Puce::aucune) return;  // nothing in the socket to see the lines
    suivre_lignes(avant, valeur, true);
}

// Each port access takes 1 us of bench time; it happens at the time before
// that microsecond.
void acces_suivant() { banc_.temps += 1; }

// Registered at the first port access, before the terminal's own handler,
// so it runs after the terminal is given back. A chip content that could not
// be kept is no success: status 1 then, whatever exit() was given (0 or 1,
// the only statuses that pass through here).
void terminer_a_la_sortie() {
    if (terminer()) return;
    std::fflush(nullptr);
    _exit(1);
}

// The settings are read once, at the first port access of the program.
void reglages_au_besoin() {
    if (banc_.reglages_lus) return;
    std::string erreur;
    if (!lire_reglages(erreur)) {
        std::fprintf(stderr, "eeprom9x46-sim: %s\n", erreur.c_str());
        std::exit(2);
    }
    static bool enregistre = false;
    if (!enregistre) {
        enregistre = true;
        std::atexit(terminer_a_la_sortie);
    }
}

const char* valeur_variable(const char* nom_variable) {
    const char* v = std::getenv(nom_variable);
    return v && *v ? v : nullptr;
}

}  // namespace

// --- The tests' handle -----------------------------------------------------

void reinitialiser() {
    trace_fermer(banc_.temps);
    journal_fermer();
    image_fermer();
    banc_.releves.clear();
    banc_.releves.shrink_to_fit();
    banc_ = Banc{};
    vider_memoire();
}

void choisir_puce(Puce puce) {
    banc_.puce = puce;
    vider_memoire();
}

Puce puce() { return banc_.puce; }
int nb_registres() { return registres(); }

void ecrire_contenu(int registre, uint16_t valeur) {
    if (registre >= 0 && registre < registres()) banc_.memoire[registre] = valeur;
}

uint16_t contenu(int registre) {
    return registre >= 0 && registre < registres() ? banc_.memoire[registre] : 0xFFFF;
}

std::vector<Releve> defauts() { return banc_.releves; }

const char* nom(Defaut genre) {
    switch (genre) {
        case Defaut::instruction_pendant_cycle: return "instruction during a programming cycle";
        case Defaut::ecriture_interdite: return "programming while write-disabled";
        case Defaut::instruction_incomplete: return "incomplete instruction";
        case Defaut::di_instable: return "DI not steady around a rising SK";
        case Defaut::lignes_hors_tension: return "line driven high with the supply off";
        case Defaut::coupure_pendant_cycle: return "supply cut during a programming cycle";
    }
    return "?";
}

uint64_t temps_us() { return banc_.temps; }
bool alimentee() { return banc_.alimentee; }
bool ecriture_permise() { return banc_.permise; }
bool cycle_en_cours() {
    avancer();
    return banc_.cycle;
}

bool lire_reglages(std::string& erreur) {
    banc_.reglages_lus = true;
    // Every value is quoted back: a control byte would reach the terminal.
    if (const char* v = valeur_variable("EEPROM9X46_SIM_CHIP")) {
        if (std::strcmp(v, "9306") == 0) {
            choisir_puce(Puce::nmc9306);
        } else if (std::strcmp(v, "9346") == 0) {
            choisir_puce(Puce::nmc9346);
        } else if (std::strcmp(v, "none") == 0) {
            choisir_puce(Puce::aucune);
        } else {
            erreur = "invalid EEPROM9X46_SIM_CHIP \"" + citer(v) +
                     "\": accepted values are 9306, 9346 (the default) and none (an empty socket)";
            return false;
        }
    }
    // An empty socket has no content to load or keep.
    if (const char* v = valeur_variable("EEPROM9X46_SIM_IMAGE"); v && banc_.puce == Puce::aucune) {
        erreur = "invalid EEPROM9X46_SIM_IMAGE \"" + citer(v) +
                 "\": the socket is empty (EEPROM9X46_SIM_CHIP=none); accepted: no image with "
                 "an empty socket";
        return false;
    }
    // A log or a trace opened on the image, or on each other, would empty it;
    // any of them on a register file would lose it to the next save: looked
    // at before any of them is opened.
    static const char* const fichiers[] = {"EEPROM9X46_SIM_IMAGE", "EEPROM9X46_SIM_TRACE",
                                           "EEPROM9X46_SIM_LOG"};
    for (int i = 0; i < 3; i++) {
        const char* v = valeur_variable(fichiers[i]);
        for (int j = 0; v && j < i; j++) {
            const char* autre = valeur_variable(fichiers[j]);
            if (autre && meme_fichier(v, autre)) {
                erreur = std::string("invalid ") + fichiers[i] + " \"" + citer(v) + "\": it is the same file as " +
                         fichiers[j] + " \"" + citer(autre) +
                         "\"; accepted: a file of its own, apart from the image, the trace and the log";
                return false;
            }
        }
        for (const char* registre : {"NMC9306.TXT", "NMC9346.TXT"}) {
            if (v && meme_fichier(v, registre)) {
                erreur = std::string("invalid ") + fichiers[i] + " \"" + citer(v) +
                         "\": it is the register file " + registre +
                         "; accepted: a file of its own, apart from the register files NMC9306.TXT "
                         "and NMC9346.TXT";
                return false;
            }
        }
    }
    // Every file looked at, and those there opened, before any is created or
    // emptied: a refused setting leaves them all as they were.
    const char* image = valeur_variable("EEPROM9X46_SIM_IMAGE");
    uint16_t lu[64];
    const std::string octets = std::to_string(registres() * 2);
    const std::string admis = "; accepted: a readable file of " + octets + " bytes for the NMC" +
                              (banc_.puce == Puce::nmc9306 ? "9306" : "9346") +
                              " (2 bytes a register, high byte first), or no file for a blank chip";
    if (image) {
        std::string raison;
        if (!image_preparer(image, lu, registres(), raison)) {
            erreur = "invalid EEPROM9X46_SIM_IMAGE \"" + citer(image) + "\": " + raison + admis;
            return false;
        }
    }
    const std::string sortie_admise = "; accepted: the name of a file that can be created or overwritten";
    const char* trace = valeur_variable("EEPROM9X46_SIM_TRACE");
    if (trace) {
        std::string raison;
        if (!trace_preparer(trace, raison)) {
            erreur = "invalid EEPROM9X46_SIM_TRACE \"" + citer(trace) + "\": " + raison + sortie_admise;
            return false;
        }
    }
    const char* journal = valeur_variable("EEPROM9X46_SIM_LOG");
    if (journal) {
        std::string raison;
        if (!journal_preparer(journal, raison)) {
            erreur = "invalid EEPROM9X46_SIM_LOG \"" + citer(journal) + "\": " + raison + sortie_admise;
            return false;
        }
    }
    if (image) {
        std::string raison;
        if (!image_ouvrir(image, lu, registres(), raison)) {
            erreur = "invalid EEPROM9X46_SIM_IMAGE \"" + citer(image) + "\": " + raison + admis;
            return false;
        }
        for (int r = 0; r < registres(); r++) banc_.memoire[r] = lu[r];
        banc_.chemin_image = image;
    }
    if (trace) {
        std::string raison;
        if (!trace_ouvrir(banc_.temps, niveaux(), raison)) {
            erreur = "invalid EEPROM9X46_SIM_TRACE \"" + citer(trace) + "\": " + raison + sortie_admise;
            return false;
        }
    }
    if (journal) {
        std::string raison;
        if (!journal_ouvrir(raison)) {
            erreur = "invalid EEPROM9X46_SIM_LOG \"" + citer(journal) + "\": " + raison + sortie_admise;
            return false;
        }
    }
    return true;
}

bool terminer() {
    uint64_t fin = banc_.temps;
    if (banc_.cycle) {
        // The supply stays on after the program: the chip finishes its cycle.
        if (banc_.fin_cycle > fin) fin = banc_.fin_cycle;
        fin_de_cycle();
    }
    const bool garde = rattraper_image();
    // A trace or a log that lost lines is no success either: said once.
    bool entiers = true;
    std::string chemin, raison;
    if (!trace_terminer(fin, chemin, raison)) {
        std::fprintf(stderr, "eeprom9x46-sim: EEPROM9X46_SIM_TRACE \"%s\" does not hold the whole session: %s\n",
                     citer(chemin).c_str(), raison.c_str());
        entiers = false;
    }
    if (!journal_terminer(chemin, raison)) {
        std::fprintf(stderr, "eeprom9x46-sim: EEPROM9X46_SIM_LOG \"%s\" does not hold the whole session: %s\n",
                     citer(chemin).c_str(), raison.c_str());
        entiers = false;
    }
    return garde && entiers;
}

}  // namespace banc

// --- The port seam ---------------------------------------------------------

using banc::banc_;

namespace {

bool est_base(uint16_t adresse) { return adresse == 0x278 || adresse == 0x378 || adresse == 0x3BC; }

}  // namespace

void port_ecrire(uint16_t adresse, uint8_t valeur) {
    banc::reglages_au_besoin();
    banc::avancer();
    if (est_base(adresse)) {
        banc::ecrire_donnees(valeur);
        banc::trace_noter(banc_.temps, banc::niveaux());
        // Each instruction's end is on disk, so a killed program leaves it.
        if (!(valeur & banc::BIT_CS)) banc::trace_vider();
    } else if (est_base(adresse - 2)) {
        banc_.controle = valeur;
    }
    banc::acces_suivant();
}

uint8_t port_lire(uint16_t adresse) {
    banc::reglages_au_besoin();
    banc::avancer();
    uint8_t valeur = 0xFF;  // nothing answers there
    if (est_base(adresse)) {
        valeur = banc_.donnees;
    } else if (est_base(adresse - 1)) {
        valeur = banc::ETAT_FIXE | (banc::niveau_do() ? banc::BIT_DO : 0);
    } else if (est_base(adresse - 2)) {
        // Bits 6 and 7 are not latched and read high.
        valeur = static_cast<uint8_t>(banc_.controle | 0xC0);
    }
    banc::acces_suivant();
    return valeur;
}

void port_attente(uint16_t ms) {
    banc::reglages_au_besoin();
    banc_.temps += static_cast<uint64_t>(ms) * 1000;
    banc::avancer();
    banc::trace_vider();
}
