// The chip's logic: frames decoded at the pins, the programming cycle, the
// faults; what it says goes to the observer.
#include "puce9x46.h"

#include <array>
#include <cstdio>

#include "chip/trame9x46.h"

namespace modele {
namespace {

// Self-timed programming: the NMC9346's worst case unless told otherwise.
constexpr uint32_t DUREE_CYCLE_US = 10000;
constexpr size_t RELEVES_MAX = 100000;  // enough for any session worth reading

// Why the instruction being clocked in will do nothing. Its bits are still
// followed, so that the log can say which instruction it was.
enum class SansEffet {
    non,
    occupee,       // begun during a programming cycle: the chip ignores it
    hors_tension,  // sent with the supply off: no chip logic runs
};

enum class Programmation { ecriture, effacement, tout_effacer, tout_ecrire };

using Memoire = std::array<uint16_t, REGISTRES_MAX9x46>;

// The NMC9346 of the start, blank.
Memoire memoire_vierge() {
    Memoire m;
    m.fill(0xFFFF);
    return m;
}

struct Puce {
    // nullptr: an empty socket. A blank NMC9346 at start.
    const TypeMemoire9x46* type = &TYPE_NMC9346;
    Memoire memoire = memoire_vierge();
    uint64_t temps = 0;  // microseconds
    bool cs = false, sk = false, di = false;  // the inputs as they are

    bool alimentee = false;
    bool permise = false;
    bool protegee = false;  // its write-protect held: it takes EWEN, programs nothing

    bool selectionnee = false;  // CS high: a frame under way in trame
    DecodeurTrame9x46 trame{};
    SansEffet sans_effet = SansEffet::non;
    uint16_t valeur = 0;  // the register going out on a READ
    int premier_lu = 0;   // a sequential READ's first register, as sent
    int nb_lus = 0;       // and how many it has begun
    bool sortie = true;   // DO while reading

    uint32_t duree_cycle = DUREE_CYCLE_US;
    bool statut = true;  // DO shows busy while CS is high during a cycle

    bool cycle = false;
    uint64_t fin_cycle = 0;
    Programmation programmation = Programmation::ecriture;
    int registre = 0;
    uint16_t donnee = 0;

    // The link's look at the status: CS raised again after a programming
    // instruction, no clock since. A chip ready at its first sample is said
    // once, until something else than programming is sent.
    bool apres_programmation = false;  // the last instruction was WRITE, ERASE, ERAL or WRAL
    bool controle_statut = false;      // this frame is such a look, not sampled yet
    bool sans_statut_note = false;

    std::vector<Releve> releves;
};

Puce p_;

// What the board's lines make of DO where nothing drives it (an empty
// socket, a chip deselected or unpowered): a pull-up by default. Kept
// across reinitialiser, as it is the board's, not the chip's.
bool tirage_haut_ = true;
Observateur observateur_{nullptr, nullptr};

void noter(const std::string& texte) {
    if (observateur_.noter) observateur_.noter(p_.temps, texte);
}

// The frames' widths: those of the part in the socket (an empty socket's
// are never used).
const TypeMemoire9x46& type_puce() { return p_.type ? *p_.type : TYPE_NMC9346; }

// What an erased register holds: every bit of it 1.
uint16_t vierge() { return MasqueDonnees9x46(type_puce()); }

// Every register blank: the chip in the socket before anything is set, as a
// new part comes.
void vider_memoire() { p_.memoire.fill(vierge()); }

int registres() { return p_.type ? p_.type->nb_registres : 0; }

// The NMC9306 decodes only the low 4 of the 6 address bits, the 93C56 and
// 93C76 all but the top one: the others alias.
int registre_de(uint16_t adresse) { return adresse & ((1 << type_puce().bits_decodes) - 1); }

// A frame starts as CS rises, in the widths of the part in the socket.
void debut_trame() {
    p_.selectionnee = true;
    p_.controle_statut = p_.apres_programmation;
    p_.nb_lus = 0;
    const TypeMemoire9x46& t = type_puce();
    DebutTrame9x46(p_.trame, t.bits_adresse, t.bits_donnees, t.lecture_sequentielle != 0);
}

void fin_trame() { p_.selectionnee = false; }

bool en_lecture() { return p_.selectionnee && p_.trame.phase == PHASE_LECTURE; }

void relever(Defaut genre) {
    if (p_.releves.size() >= RELEVES_MAX) return;
    p_.releves.push_back({genre, p_.temps});
    noter(std::string("fault: ") + nom(genre));
}

void fin_de_cycle() {
    p_.cycle = false;
    switch (p_.programmation) {
        case Programmation::ecriture: p_.memoire[static_cast<size_t>(p_.registre)] = p_.donnee & vierge(); break;
        case Programmation::effacement: p_.memoire[static_cast<size_t>(p_.registre)] = vierge(); break;
        case Programmation::tout_effacer:
            for (int r = 0; r < registres(); r++) p_.memoire[static_cast<size_t>(r)] = vierge();
            break;
        case Programmation::tout_ecrire:
            for (int r = 0; r < registres(); r++) p_.memoire[static_cast<size_t>(r)] = p_.donnee & vierge();
            break;
    }
    const bool un_registre =
        p_.programmation == Programmation::ecriture || p_.programmation == Programmation::effacement;
    if (observateur_.fin_de_cycle)
        observateur_.fin_de_cycle(p_.fin_cycle, un_registre ? p_.registre : 0, un_registre ? 1 : registres());
}

void front_montant(bool bit) {
    p_.controle_statut = false;
    DecodeurTrame9x46& t = p_.trame;
    switch (BitTrame9x46(t, bit)) {
        case ETAPE_DEPART:
            if (p_.sans_effet == SansEffet::non && p_.cycle) {
                relever(Defaut::instruction_pendant_cycle);
                p_.sans_effet = SansEffet::occupee;
            }
            return;
        case ETAPE_ADRESSE:
            if (t.instruction == INSTR_READ) {
                p_.valeur = p_.memoire[static_cast<size_t>(registre_de(t.adresse))];
                p_.premier_lu = registre_de(t.adresse);
                p_.nb_lus = 1;
                p_.sortie = false;  // the dummy 0
            }
            return;
        case ETAPE_SUIVANTE:
            // A part that reads on: the next register's first bit, no dummy.
            p_.valeur = p_.memoire[static_cast<size_t>(registre_de(t.adresse))];
            p_.nb_lus++;
            p_.sortie = (p_.valeur >> (t.bits_donnees - 1)) & 1;
            return;
        case ETAPE_LECTURE:
            // Past D0 an NMC part's DO keeps showing it.
            p_.sortie = (p_.valeur >> (t.bits_donnees - t.nb_bits)) & 1;
            return;
        default:  // data bits coming in, leading zeros, pulses after a complete instruction
            return;
    }
}

// The instruction clocked in so far, as the log names it: "READ 05 -> 1234",
// "WRITE 05 <- ABCD", "ERAL"; the register as the chip decodes it.
std::string description() {
    const DecodeurTrame9x46& t = p_.trame;
    if (t.phase == PHASE_CODE) return "incomplete instruction";
    char texte[48];
    const int registre = registre_de(t.adresse);
    // Two hexadecimal digits for an 8-bit register, four for a 16-bit one.
    const int chiffres = t.bits_donnees == 8 ? 2 : 4;
    const bool avec_donnees = t.phase == PHASE_COMPLETE;
    switch (t.instruction) {
        case INSTR_READ:
            if (p_.nb_lus > 1 && p_.sans_effet == SansEffet::non)
                std::snprintf(texte, sizeof texte, "READ %02X to %02X (%d registers)", p_.premier_lu, registre,
                              p_.nb_lus);
            else if (p_.sans_effet == SansEffet::non)
                std::snprintf(texte, sizeof texte, "READ %02X -> %0*X", registre, chiffres, p_.valeur);
            else
                std::snprintf(texte, sizeof texte, "READ %02X", registre);
            return texte;
        case INSTR_WRITE:
            if (avec_donnees)
                std::snprintf(texte, sizeof texte, "WRITE %02X <- %0*X", registre, chiffres, t.donnees);
            else
                std::snprintf(texte, sizeof texte, "WRITE %02X", registre);
            return texte;
        case INSTR_ERASE: std::snprintf(texte, sizeof texte, "ERASE %02X", registre); return texte;
        case INSTR_EWEN: return "EWEN";
        case INSTR_EWDS: return "EWDS";
        case INSTR_ERAL: return "ERAL";
        default:
            if (!avec_donnees) return "WRAL";
            std::snprintf(texte, sizeof texte, "WRAL <- %0*X", chiffres, t.donnees);
            return texte;
    }
}

void programmer(Programmation programmation, int registre, uint16_t donnee) {
    if (!p_.permise) {
        relever(Defaut::ecriture_interdite);
        return;
    }
    if (p_.protegee) return;  // the chip's own refusal, no fault of the host
    p_.cycle = true;
    p_.fin_cycle = p_.temps + p_.duree_cycle;
    p_.programmation = programmation;
    p_.registre = registre;
    p_.donnee = donnee;
}

// CS has fallen: a complete instruction takes effect now.
void fin_instruction() {
    if (!p_.selectionnee) return;  // the frame was dropped already (a power cut)
    const DecodeurTrame9x46& t = p_.trame;
    if (p_.sans_effet != SansEffet::non) {
        // Only leading zeros came: no instruction to speak of.
        if (t.phase != PHASE_DEPART)
            noter(description() + (p_.sans_effet == SansEffet::occupee
                                                            ? " refused: busy"
                                                            : " ignored: no supply"));
        fin_trame();
        p_.sans_effet = SansEffet::non;
        return;
    }
    // A frame with no start bit (the link's look at the status) changes
    // nothing of what came before it.
    if (t.phase != PHASE_DEPART) {
        const bool programmation = t.phase == PHASE_COMPLETE && t.instruction != INSTR_EWEN &&
                                   t.instruction != INSTR_EWDS;
        // The link's READ right after a chip's fixed wait checks that cycle:
        // still the same run of programming.
        const bool controle = p_.apres_programmation && t.instruction == INSTR_READ;
        p_.apres_programmation = programmation;
        if (!programmation && !controle) p_.sans_statut_note = false;
    }
    switch (t.phase) {
        case PHASE_CODE:
        case PHASE_DONNEES: relever(Defaut::instruction_incomplete); break;
        case PHASE_LECTURE:
            noter(description());
            if (!TrameEntiere9x46(t)) relever(Defaut::instruction_incomplete);
            break;
        case PHASE_COMPLETE: {
            // EWEN and EWDS are the only ones that a locked chip takes.
            const bool verrouillage = t.instruction == INSTR_EWEN || t.instruction == INSTR_EWDS;
            noter(description() + (verrouillage    ? ""
                                   : !p_.permise  ? " refused: locked"
                                   : p_.protegee  ? " refused: write-protected"
                                                  : ""));
            switch (t.instruction) {
                case INSTR_WRITE: programmer(Programmation::ecriture, registre_de(t.adresse), t.donnees); break;
                case INSTR_ERASE: programmer(Programmation::effacement, registre_de(t.adresse), 0xFFFF); break;
                case INSTR_EWEN: p_.permise = true; break;
                case INSTR_EWDS: p_.permise = false; break;
                case INSTR_ERAL: programmer(Programmation::tout_effacer, 0, 0xFFFF); break;
                case INSTR_WRAL: programmer(Programmation::tout_ecrire, 0, t.donnees); break;
                default: break;
            }
            break;
        }
        default: break;
    }
    fin_trame();
}

void suivre_lignes(bool cs, bool sk, bool di, bool alimentee) {
    const bool cs_avant = p_.cs, sk_avant = p_.sk, di_avant = p_.di;
    if (!cs) {
        if (cs_avant) fin_instruction();
        return;
    }
    if (!cs_avant) {
        debut_trame();
        p_.sans_effet = alimentee ? SansEffet::non : SansEffet::hors_tension;
        return;
    }
    if (alimentee && sk_avant && sk && di != di_avant) relever(Defaut::di_instable);
    if (!sk_avant && sk) {
        if (alimentee && di != di_avant) relever(Defaut::di_instable);
        front_montant(di);
    }
}

}  // namespace

void observer(const Observateur& o) { observateur_ = o; }

void reinitialiser() {
    p_.releves.clear();
    p_.releves.shrink_to_fit();
    p_ = Puce{};
    vider_memoire();
}

void choisir_type(const TypeMemoire9x46* type) {
    p_.type = type;
    vider_memoire();
}

void proteger(bool oui) { p_.protegee = oui; }

const TypeMemoire9x46* type() { return p_.type; }
int nb_registres() { return registres(); }
int octets_registre() { return type_puce().bits_donnees == 8 ? 1 : 2; }

void ecrire_contenu(int registre, uint16_t valeur) {
    if (registre >= 0 && registre < registres()) p_.memoire[static_cast<size_t>(registre)] = valeur;
}

uint16_t contenu(int registre) {
    return registre >= 0 && registre < registres() ? p_.memoire[static_cast<size_t>(registre)] : vierge();
}

const uint16_t* memoire() { return p_.memoire.data(); }

void regler_cycle(uint32_t us) { p_.duree_cycle = us; }
void regler_statut(bool montre) { p_.statut = montre; }
uint32_t duree_cycle() { return p_.duree_cycle; }

void avancer(uint64_t t) {
    if (t > p_.temps) p_.temps = t;
    if (p_.cycle && p_.temps >= p_.fin_cycle) fin_de_cycle();
}

uint64_t temps() { return p_.temps; }

void entrees(bool cs, bool sk, bool di, bool alimentee) {
    avancer(p_.temps);
    if (!alimentee) {
        if (p_.alimentee) {
            if (p_.cycle) relever(Defaut::coupure_pendant_cycle);  // abandoned
            p_.cycle = false;
            p_.alimentee = false;
            p_.permise = false;
            fin_trame();
            p_.sans_effet = SansEffet::non;
        }
        if (p_.type) {
            // The inputs' protection diodes would feed the unpowered chip.
            if (cs || sk || di) relever(Defaut::lignes_hors_tension);
            suivre_lignes(cs, sk, di, false);
        }
    } else if (!p_.alimentee) {
        // Power-up: write-disabled, instruction logic afresh, no clock edge.
        p_.alimentee = true;
        p_.permise = false;
        p_.apres_programmation = false;
        p_.sans_statut_note = false;
        if (cs)
            debut_trame();
        else
            fin_trame();
        p_.sans_effet = SansEffet::non;
    } else if (p_.type) {  // an empty socket sees nothing of the lines
        suivre_lignes(cs, sk, di, true);
    }
    p_.cs = cs;
    p_.sk = sk;
    p_.di = di;
}

bool niveau_do() {
    avancer(p_.temps);
    if (!do_pilotee()) return tirage_haut_;
    if (en_lecture() && p_.sans_effet == SansEffet::non) return p_.sortie;
    return !(p_.cycle && p_.statut);  // busy 0, ready 1
}

// A status read. A chip without status shows ready at the first sample of a
// look while its cycle runs: the link then falls back on its fixed wait.
// Said once for a run of programming instructions.
void echantillon() {
    if (!p_.controle_statut || !p_.selectionnee) return;
    p_.controle_statut = false;
    if (!p_.cycle || p_.statut || p_.sans_statut_note) return;
    p_.sans_statut_note = true;
    noter("status: none shown during the cycle (ends at " +
                                   std::to_string(p_.fin_cycle) + ")");
}

// DO is high-impedance but for a READ's dummy 0 and data, and the status
// after a programming instruction: from CS rising again, busy for as long
// as the cycle runs (the chip ignores the bus meanwhile, a start bit
// included), then ready until a start bit comes or CS falls. A chip that
// shows no status leaves DO to the board throughout.
bool do_pilotee() {
    avancer(p_.temps);
    if (!p_.type || !p_.alimentee || !p_.cs || !p_.selectionnee) return false;
    if (en_lecture() && p_.sans_effet == SansEffet::non) return true;
    if (!p_.statut) return false;
    if (p_.cycle) return true;
    return p_.apres_programmation && p_.trame.phase == PHASE_DEPART && p_.sans_effet == SansEffet::non;
}

void tirer_do(bool haut) { tirage_haut_ = haut; }
bool tirage_do() { return tirage_haut_; }

bool alimentee() { return p_.alimentee; }
bool ecriture_permise() { return p_.permise; }
bool cycle_en_cours() {
    avancer(p_.temps);
    return p_.cycle;
}
uint64_t fin_cycle() { return p_.fin_cycle; }

bool finir_cycle() {
    if (!p_.cycle) return false;
    fin_de_cycle();
    return true;
}

std::vector<Releve> defauts() { return p_.releves; }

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

}  // namespace modele
