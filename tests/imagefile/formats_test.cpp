// Dumps in each format and byte order: a known dump written out by hand in
// each, read and written byte for byte; and the dumps that are refused, each
// with where and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagefile/dump9x46.h"

namespace {

using Octets = std::string;

// The NMC9306 dump of the register file's worked example.
const std::vector<uint16_t> REGISTRES = {0x1234, 0xABCD, 0x0000, 0x00FF, 0x0A0B, 0xFFFF, 0xFFFF, 0xFFFF,
                                         0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// Sixteen lines of exactly seven bytes, "$", four digits, CR and LF, so 112 bytes. The refusal
// cases below cut this text at multiples of 7, and a change to the line layout would shift those
// cuts.
const Octets TXT =
    "$1234\r\n$ABCD\r\n$0000\r\n$00FF\r\n$0A0B\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n"
    "$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n";

// The length 10 is given explicitly because the literal holds zero bytes: built from the bare
// pointer, the string would stop after CD. The ten bytes are registers 0 to 4, and the 22 bytes of
// FF are the eleven registers left at 0xFFFF, 32 bytes in all.
const Octets BIN_GRAND = Octets("\x12\x34\xAB\xCD\x00\x00\x00\xFF\x0A\x0B", 10) + Octets(22, '\xFF');
const Octets BIN_PETIT = Octets("\x34\x12\xCD\xAB\x00\x00\xFF\x00\x0B\x0A", 10) + Octets(22, '\xFF');

// Each record ends with the two's complement of the sum of its bytes. The first sums to 0x8DC,
// whose low byte DC gives 24; the second sums to 0x1010, which gives F0.
const Octets HEX_GRAND =
    ":100000001234ABCD000000FF0A0BFFFFFFFFFFFF24\r\n"
    ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n"
    ":00000001FF\r\n";
// The checksums are the same as in the high-byte-first dump, since swapping two bytes inside a
// record does not change their sum.
const Octets HEX_PETIT =
    ":100000003412CDAB0000FF000B0AFFFFFFFFFFFF24\r\n"
    ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n"
    ":00000001FF\r\n";

// Gives a view into the string, not a copy: the pointer holds only while the string lives and is
// not modified.
const uint8_t* u(const Octets& o) { return reinterpret_cast<const uint8_t*>(o.data()); }

// One way of writing REGISTRES, with the exact bytes expected for it. octets points at one of the
// constants above, so the table owns nothing.
struct Forme {
    const char* nom;
    FormatDump9x46 format;
    OrdreOctets9x46 ordre;
    const Octets* octets;
};

// Text appears under both orders with the same expected bytes, which pins down that the order has
// no effect on it. For binary and Intel HEX each order has its own bytes.
const Forme FORMES[] = {
    {"txt", FORMAT_TXT, ORDRE_GRAND, &TXT},
    {"txt (order unused)", FORMAT_TXT, ORDRE_PETIT, &TXT},
    {"bin big", FORMAT_BIN, ORDRE_GRAND, &BIN_GRAND},
    {"bin little", FORMAT_BIN, ORDRE_PETIT, &BIN_PETIT},
    {"hex big", FORMAT_HEX, ORDRE_GRAND, &HEX_GRAND},
    {"hex little", FORMAT_HEX, ORDRE_PETIT, &HEX_PETIT},
};

// Runs the writer and returns just the bytes it reports. The length is passed on to the string, so
// zero bytes in a binary dump survive.
Octets ecrire(FormatDump9x46 format, OrdreOctets9x46 ordre, const std::vector<uint16_t>& registres) {
    // The writer is given no buffer size, so the array has to hold the largest dump it can
    // produce.
    uint8_t sortie[TAILLE_ECRITE_MAX9x46];
    const size_t n = EcrireDump9x46(format, ordre, registres.data(), static_cast<uint16_t>(registres.size()), sortie);
    return Octets(reinterpret_cast<const char*>(sortie), n);
}

TEST(Formats, EveryFormatAndOrderInToEveryOneOutByteForByte) {
    for (const Forme& de : FORMES) {
        // 0x5555 occurs nowhere in REGISTRES, so a register the reader failed to fill shows up in
        // the comparison.
        std::vector<uint16_t> lus(16, 0x5555);
        RefusDump9x46 refus{};
        // ASSERT rather than EXPECT: after a refusal lus still holds the filler, and the
        // comparisons that follow would only add noise.
        ASSERT_EQ(LireDump9x46(de.format, de.ordre, u(*de.octets), de.octets->size(), 16, lus.data(), &refus), 1)
            << de.nom << ": " << refus.raison;
        EXPECT_EQ(lus, REGISTRES) << de.nom;
        // Writes from the registers just read, not from the constant, so each of the 36 pairs goes
        // through a reader and then a writer.
        for (const Forme& vers : FORMES) EXPECT_EQ(ecrire(vers.format, vers.ordre, lus), *vers.octets) << de.nom << " -> " << vers.nom;
    }
}

TEST(Formats, ByteOrderSwapsTheTwoBytesOfEachRegister) {
    uint8_t octets[2];
    OctetsDeRegistre9x46(0x12AB, ORDRE_GRAND, octets);
    EXPECT_EQ(octets[0], 0x12);
    EXPECT_EQ(octets[1], 0xAB);
    OctetsDeRegistre9x46(0x12AB, ORDRE_PETIT, octets);
    EXPECT_EQ(octets[0], 0xAB);
    EXPECT_EQ(octets[1], 0x12);
    // octets still holds AB 12 from the low-byte-first write. Read back in the same order it gives
    // 0x12AB, in the other order 0xAB12.
    EXPECT_EQ(RegistreDOctets9x46(octets, ORDRE_PETIT), 0x12AB);
    EXPECT_EQ(RegistreDOctets9x46(octets, ORDRE_GRAND), 0xAB12);
}

TEST(Formats, TheNMC9346InIntelHexIsEightRecordsOfSixteenBytesAndTheEnd) {
    std::vector<uint16_t> registres(64);
    // Multiplying by 0x0101 puts the register number in both bytes, so register 63 is 0x3F3F and
    // the byte at address a is a / 2. A misplaced record is then visible in its data as well as in
    // its address.
    for (int r = 0; r < 64; r++) registres[r] = static_cast<uint16_t>(r * 0x0101);
    const Octets hex = ecrire(FORMAT_HEX, ORDRE_GRAND, registres);
    // The bytes sum to 16 + 2 * 28 = 72, or 0x48, hence the checksum B8.
    const Octets premiere = ":1000000000000101020203030404050506060707B8\r\n";
    // Eighth record, at address 7 * 16 = 0x70, holding registers 56 to 63.
    const Octets derniere = ":10007000383839393A3A3B3B3C3C3D3D3E3E3F3FC8\r\n";
    const Octets fin = ":00000001FF\r\n";
    // A full record takes 45 characters with its CR LF and the end record 13, so 373 in all. Equal
    // record lengths are also what let the offsets below be multiples of the first record's size.
    EXPECT_EQ(hex.size(), 8 * premiere.size() + fin.size());
    EXPECT_EQ(hex.substr(0, premiere.size()), premiere);
    EXPECT_EQ(hex.substr(7 * premiere.size(), derniere.size()), derniere);
    EXPECT_EQ(hex.substr(8 * premiere.size()), fin);
    EXPECT_EQ(ecrire(FORMAT_BIN, ORDRE_PETIT, registres).size(), 128u);
    // 64 lines of 7 bytes.
    EXPECT_EQ(ecrire(FORMAT_TXT, ORDRE_GRAND, registres).size(), 448u);
}

// What the readers take beyond what the writers write.
TEST(Formats, ReadersTakeWhatOtherToolsAndEditorsWrite) {
    struct Cas {
        const char* nom;
        FormatDump9x46 format;
        Octets contenu;
    };
    // With LF alone a line takes 6 bytes, so the substr(12) below drops the first two registers,
    // which that case rewrites in its own way.
    const Octets lignes_lf =
        "$1234\n$abcd\n$0000\n$00ff\n$0A0B\n$FFFF\n$FFFF\n$FFFF\n$FFFF\n$FFFF\n$FFFF\n$FFFF\n$FFFF\n$FFFF\n$FFFF\n$FFFF";
    // All of these must give REGISTRES. The second case also has a CR inside the value $ABCD and
    // still expects 0xABCD. In the third, what follows 0x1A would be a seventeenth register if it
    // were read. The last gives the record at 0010 before the one at 0000, so data is placed by
    // address and not by arrival.
    const std::vector<Cas> cas = {
        {"txt, LF alone, lower case, no last line end", FORMAT_TXT, lignes_lf},
        {"txt, a comment after a value, blank lines after the last", FORMAT_TXT,
         "$1234 ; MAC\n$AB\rCD\n" + lignes_lf.substr(12) + "\n\n  \n"},
        {"txt, the content ends at 0x1A", FORMAT_TXT, TXT + "\x1A$1234\r\nwhatever"},
        {"hex, LF alone and lower case", FORMAT_HEX,
         ":100000001234abcd000000ff0a0bffffffffffff24\n:10001000ffffffffffffffffffffffffffffffffF0\n:00000001ff\n"},
        {"hex, zero extended addresses, a start address, records out of order", FORMAT_HEX,
         ":020000040000FA\r\n:020000020000FC\r\n:0400000300000000F9\r\n"
         ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n"
         ":100000001234ABCD000000FF0A0BFFFFFFFFFFFF24\r\n:00000001FF\r\n\r\n"},
    };
    for (const Cas& c : cas) {
        std::vector<uint16_t> lus(16, 0x5555);
        RefusDump9x46 refus{};
        ASSERT_EQ(LireDump9x46(c.format, ORDRE_GRAND, u(c.contenu), c.contenu.size(), 16, lus.data(), &refus), 1)
            << c.nom << ": " << refus.raison;
        EXPECT_EQ(lus, REGISTRES) << c.nom;
    }
}

TEST(Formats, ADumpIsRefusedWholeWithTheLineOrTheByteAndTheReason) {
    struct Cas {
        const char* nom;
        FormatDump9x46 format;
        Octets contenu;
        uint16_t nb_reg;
        // Counted from 1, and 0 when the refusal concerns the dump as a whole, such as a register
        // count that is too low.
        uint32_t ligne;
        int32_t octet;
        const char* raison;
    };
    // The first 15 lines, one register short.
    const Octets quinze = TXT.substr(0, 15 * 7);
    const Octets enregistrement_1 = ":100000001234ABCD000000FF0A0BFFFFFFFFFFFF24\r\n";
    const Octets enregistrement_2 = ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n";
    const Octets fin = ":00000001FF\r\n";
    const std::vector<Cas> cas = {
        {"txt short", FORMAT_TXT, quinze, 16, 0, -1, "15 registers, where 16 are needed"},
        {"txt empty", FORMAT_TXT, "", 16, 0, -1, "0 registers, where 16 are needed"},
        {"txt of a 9306 for a 9346", FORMAT_TXT, TXT, 64, 0, -1, "16 registers, where 64 are needed"},
        {"txt without its dollar", FORMAT_TXT, "$1234\r\n$ABCD\r\n0000\r\n" + TXT.substr(21), 16, 3, -1,
         "not a register line (\"$\" and four hexadecimal digits) for register 2"},
        {"txt with a bad digit", FORMAT_TXT, "$1234\r\n$12G4\r\n" + TXT.substr(14), 16, 2, -1,
         "not a register line (\"$\" and four hexadecimal digits) for register 1"},
        {"txt with an empty line among the registers", FORMAT_TXT, TXT.substr(0, 28) + "\r\n" + TXT.substr(28), 16,
         5, -1, "not a register line (\"$\" and four hexadecimal digits) for register 4"},
        {"txt with a short value", FORMAT_TXT, "$123\r\n" + TXT.substr(7), 16, 1, -1,
         "not a register line (\"$\" and four hexadecimal digits) for register 0"},
        {"txt with a register too many", FORMAT_TXT, TXT + "$0001\r\n", 16, 17, -1, "more than 16 registers"},
        {"txt with text after the registers", FORMAT_TXT, TXT + "\r\nend\r\n", 16, 18, -1,
         "text after the last of the 16 registers"},
        {"bin short", FORMAT_BIN, BIN_GRAND.substr(0, 30), 16, 0, -1, "30 bytes, where 16 registers take 32"},
        {"bin of a 9306 for a 9346", FORMAT_BIN, BIN_GRAND, 64, 0, -1, "32 bytes, where 64 registers take 128"},
        {"bin of a 9346 for a 9306", FORMAT_BIN, BIN_GRAND + BIN_GRAND + BIN_GRAND + BIN_GRAND, 16, 0, -1,
         "128 bytes, where 16 registers take 32"},
        {"hex bad checksum", FORMAT_HEX,
         ":100000001234ABCD000000FF0A0BFFFFFFFFFFFF25\r\n" + enregistrement_2 + fin, 16, 1, -1,
         "bad checksum: 25 where its bytes give 24"},
        {"hex with a gap", FORMAT_HEX, enregistrement_1 + fin, 16, 0, 0x10, "byte 0010 of the memory's 32 is missing"},
        {"hex with an overlap", FORMAT_HEX, enregistrement_1 + enregistrement_2 + ":020000000102FB\r\n" + fin, 16, 3, 0,
         "byte 0000 was already given on line 1"},
        {"hex beyond the memory", FORMAT_HEX, enregistrement_1 + enregistrement_2 + ":020020000102DB\r\n" + fin, 16, 3,
         0x20, "byte 0020 is beyond the memory's 32 bytes"},
        {"hex running past the end", FORMAT_HEX, enregistrement_1 + ":03001E00010203D9\r\n" + fin, 16, 2, 0x20,
         "byte 0020 is beyond the memory's 32 bytes"},
        {"hex of a 9306 for a 9346", FORMAT_HEX, HEX_GRAND, 64, 0, 0x20, "byte 0020 of the memory's 128 is missing"},
        {"hex with a non-zero extended address", FORMAT_HEX, ":020000040001F9\r\n" + HEX_GRAND, 16, 1, -1,
         "an extended address of 0001: beyond the memory"},
        {"hex without its end", FORMAT_HEX, enregistrement_1 + enregistrement_2, 16, 0, -1,
         "no end record (:00000001FF)"},
        {"hex with a record after its end", FORMAT_HEX, HEX_GRAND + enregistrement_1, 16, 4, -1,
         "a record after the end record of line 3"},
        {"hex line without a colon", FORMAT_HEX, "100000001234ABCD000000FF0A0BFFFFFFFFFFFF24\r\n", 16, 1, -1,
         "not a record: it does not start with \":\""},
        {"hex record of an unknown type", FORMAT_HEX, ":00000006FA\r\n" + HEX_GRAND, 16, 1, -1,
         "record type 06 is not one of Intel HEX"},
        {"hex with an odd digit count", FORMAT_HEX, ":00000001F\r\n", 16, 1, -1, "an odd number of hexadecimal digits"},
        {"hex with a bad digit", FORMAT_HEX, ":10000000123XABCD000000FF0A0BFFFFFFFFFFFF24\r\n", 16, 1, -1,
         "not a hexadecimal digit at column 13"},
        {"hex whose count is wrong", FORMAT_HEX, ":110000001234ABCD000000FF0A0BFFFFFFFFFFFF23\r\n", 16, 1, -1,
         "the record says 17 data bytes but holds 16"},
    };
    for (const Cas& c : cas) {
        // Always 64 registers, the largest nb_reg used, so that a write past the 16 requested is
        // caught too.
        std::vector<uint16_t> lus(64, 0x5555);
        RefusDump9x46 refus{};
        EXPECT_EQ(LireDump9x46(c.format, ORDRE_GRAND, u(c.contenu), c.contenu.size(), c.nb_reg, lus.data(), &refus), 0)
            << c.nom;
        EXPECT_EQ(refus.ligne, c.ligne) << c.nom;
        EXPECT_EQ(refus.octet, c.octet) << c.nom;
        // The wording is compared exactly, so a change to a message in the reader must be made
        // here as well.
        EXPECT_STREQ(refus.raison, c.raison) << c.nom;
        EXPECT_EQ(lus, std::vector<uint16_t>(64, 0x5555)) << c.nom << ": the registers were touched";
    }
}

// Every byte of each known dump changed in turn: a reader either refuses
// the dump and leaves the registers alone, or takes a dump that it writes
// back as it read it. Under the sanitizers this also walks every reader
// through damaged input.
TEST(Formats, ADamagedDumpIsRefusedOrTakenWholeNeverHalf) {
    for (const Forme& forme : FORMES) {
        for (size_t i = 0; i < forme.octets->size(); i++) {
            // Line and string terminators, the markers of the two text formats, two valid digits,
            // a letter just past the hexadecimal range and a byte with all bits set.
            for (char c : {'\0', '\n', ':', '$', '0', 'F', 'g', '\xFF'}) {
                Octets abime = *forme.octets;
                // Writing the same character would leave the dump intact and test nothing.
                if (abime[i] == c) continue;
                abime[i] = c;
                std::vector<uint16_t> lus(16, 0x5555);
                RefusDump9x46 refus{};
                // Acceptance is legitimate here: a changed byte in a binary dump keeps its length,
                // and a changed digit in a text dump is just another value. That is why lus is not
                // compared with REGISTRES.
                if (LireDump9x46(forme.format, forme.ordre, u(abime), abime.size(), 16, lus.data(), &refus)) {
                    std::vector<uint16_t> relus(16, 0x5555);
                    // The registers are compared after a second reading, not the bytes with the
                    // damaged input, because an accepted dump need not be in the writer's own
                    // form: turning the last CR of a text dump into LF only adds a blank line at
                    // the end.
                    const Octets ecrit = ecrire(forme.format, forme.ordre, lus);
                    ASSERT_EQ(LireDump9x46(forme.format, forme.ordre, u(ecrit), ecrit.size(), 16, relus.data(), &refus), 1)
                        << forme.nom << " byte " << i;
                    EXPECT_EQ(relus, lus) << forme.nom << " byte " << i;
                } else {
                    EXPECT_EQ(lus, std::vector<uint16_t>(16, 0x5555)) << forme.nom << " byte " << i;
                    // A refusal must come with a reason that is not empty; which one depends on
                    // the byte hit, so the text itself is not checked.
                    EXPECT_NE(refus.raison[0], '\0') << forme.nom << " byte " << i;
                }
            }
        }
    }
}

}  // namespace
