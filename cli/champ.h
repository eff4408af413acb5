// The field that produce writes into each chip's image: a serial number in
// binary (either byte order) or BCD, or a MAC address, at a byte offset of
// the dump, the dump's bytes taken in its own byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "imagefile/dump9x46.h"

enum FormeChamp9x46 : uint8_t {
    CHAMP_AUCUN,  // the same image into every chip
    CHAMP_GRAND,  // bin-big: the most significant byte first
    CHAMP_PETIT,  // bin-little
    CHAMP_BCD,    // two decimal digits a byte, the most significant first
    CHAMP_MAC,    // six bytes, as written
};

struct Champ9x46 {
    FormeChamp9x46 forme;
    uint32_t decalage;  // the field's first byte in the dump
    uint8_t octets;
    uint64_t debut;
    uint64_t pas;
    uint64_t max;  // the largest value the field holds
};

// --serial OFFSET:BYTES[:FORMAT] or --mac OFFSET (at most one of them), with
// --start and --step, against a dump of nb_octets bytes. false with the
// reason in *raison: a bad value, a field past the dump's end, a start that
// does not fit, or (nb_puces > 0) numbers that would run out of the field
// before that many chips. debut may be nullptr only when a_debut is false.
bool PreparerChamp9x46(const char* serie, const char* mac, const char* debut, const char* pas, size_t nb_octets,
                       uint64_t nb_puces, Champ9x46* champ, std::string* raison);

// A value as --start and the journal write it: decimal (or 0x and
// hexadecimal digits) for a serial number, six pairs of hexadecimal digits
// between colons for a MAC address. false for anything else.
bool LireValeurChamp9x46(const Champ9x46& champ, const char* texte, uint64_t* valeur);
// The same for a value read from a file: a NUL byte in it is refused, not
// taken for its end.
bool LireValeurChamp9x46(const Champ9x46& champ, const std::string& texte, uint64_t* valeur);
// "1017", "00:11:22:33:44:55".
std::string TexteValeurChamp9x46(const Champ9x46& champ, uint64_t valeur);
// "serial", "MAC".
const char* NomChamp9x46(const Champ9x46& champ);
// The value after valeur, or false when it would not fit the field.
bool SuivantChamp9x46(const Champ9x46& champ, uint64_t valeur, uint64_t* suivant);

// The field's bytes put into registres as a dump of that byte order holds
// them.
void PoserChamp9x46(const Champ9x46& champ, uint64_t valeur, uint16_t* registres, uint16_t nb_reg,
                    OrdreOctets9x46 ordre);
