// produce's journal: JSON Lines, one object a chip, appended and synced to
// the disk before the next chip is offered, so that a crash or a power cut
// loses at most the chip in hand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A chip's field value as a line of the journal gives it.
struct ValeurJournal9x46 {
    unsigned long ligne;  // the line, from 1
    std::string champ;    // "serial" or "MAC"
    std::string valeur;   // as written (empty where the line gives none)
    bool verifiee;        // the chip was written and verified
};

// What the journal holds, as read when it is opened.
struct EtatJournal9x46 {
    unsigned long nb_puces;                  // chips recorded (the last chip's number)
    std::vector<ValeurJournal9x46> valeurs;  // each whole line's field value, in order
    bool mise_de_cote;                       // a damaged last line was set aside
    // That line's field and value where it still gives them whole (valeur
    // empty otherwise): its chip was worked on, so its number may be on it.
    ValeurJournal9x46 coupee;
    // The same of each line set aside before in nom.damaged (its line
    // there), where it gives a value.
    std::vector<ValeurJournal9x46> anciennes;
};

// Opens (creating it) and locks the journal nom, reads it whole: every line
// must be one of ours, but for a last line that is damaged (cut short by a
// crash). 0, or 2 with the reason in *raison.
int OuvrirJournal9x46(const char* nom, EtatJournal9x46* etat, std::string* raison);

// Once the run goes ahead: the damaged last line, if any, moved to
// nom.damaged and the journal cut back to the line before it. 0, or 2 with
// the reason.
int MettreDeCoteJournal9x46(std::string* raison);

// Room on the disk for a line of up to taille bytes, secured before its
// chip is touched, so that its line cannot fail for want of space once the
// chip holds its number: the file-size limit looked at, the blocks
// allocated past the end where the file system can. 0 or the errno.
int ReserverJournal9x46(size_t taille);

// One line (the object, without its newline) appended and synced. false
// with the reason; whatever part of the line reached the file is then cut
// off again, so the journal still ends with its last whole line.
bool AjouterJournal9x46(const std::string& objet, std::string* raison);

void FermerJournal9x46();

// A JSON string: quoted, with ", \ and control bytes escaped, and each byte
// that is not part of a UTF-8 character as \u00XX, so that any JSON reader
// takes the line; LireLigneJournal9x46 reads such an escape back as its
// byte.
std::string ChaineJson9x46(const std::string& texte);

// A line of ours (without its newline) parsed into its keys: strings decoded,
// numbers and arrays as written, null as an empty string. false for a line of
// any other form.
bool LireLigneJournal9x46(const std::string& ligne, std::map<std::string, std::string>* champs);
