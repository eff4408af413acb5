// Dumps of each size of the family: the bin and hex of the 16-bit and 8-bit
// organisations, their first and last records written out by hand, the
// sizes refused, the text file's 8-bit registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagefile/dump9x46.h"

namespace {

using Octets = std::string;

const uint8_t* u(const Octets& o) { return reinterpret_cast<const uint8_t*>(o.data()); }

Octets ecrire(FormatDump9x46 format, OrdreOctets9x46 ordre, const std::vector<uint16_t>& registres) {
    static uint8_t sortie[TAILLE_ECRITE_MAX9x46];
    const size_t n = EcrireDump9x46(format, ordre, registres.data(), static_cast<uint16_t>(registres.size()), sortie);
    return Octets(reinterpret_cast<const char*>(sortie), n);
}

std::vector<Octets> lignes(const Octets& texte) {
    std::vector<Octets> v;
    size_t debut = 0;
    for (size_t fin; (fin = texte.find("\r\n", debut)) != Octets::npos; debut = fin + 2)
        v.push_back(texte.substr(debut, fin - debut));
    return v;
}

// Register r holds r, in the register's bits.
std::vector<uint16_t> rangs(int nb, uint16_t masque) {
    std::vector<uint16_t> v;
    for (int r = 0; r < nb; r++) v.push_back(static_cast<uint16_t>(r & masque));
    return v;
}

TEST(Tailles, TheLargestOfEachOrganisationInHexFirstAndLastRecords) {
    const struct {
        const char* nom;
        int registres;
        uint16_t masque;
        OrdreOctets9x46 ordre;
        size_t nb_lignes;  // the data records and the end record
        const char* premiere;
        const char* derniere_donnee;
    } cas[] = {
        {"93C86 x16, high byte first", 1024, 0xFFFF, ORDRE_GRAND, 129,
         ":1000000000000001000200030004000500060007D4", ":1007F00003F803F903FA03FB03FC03FD03FE03FF05"},
        {"93C86 x8", 2048, 0xFF, ORDRE_OCTET, 129, ":10000000000102030405060708090A0B0C0D0E0F78",
         ":1007F000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF81"},
        {"93C46 x8", 128, 0xFF, ORDRE_OCTET, 9, ":10000000000102030405060708090A0B0C0D0E0F78",
         ":10007000707172737475767778797A7B7C7D7E7F08"},
    };
    for (auto c : cas) {
        const std::vector<uint16_t> registres = rangs(c.registres, c.masque);
        const Octets hex = ecrire(FORMAT_HEX, c.ordre, registres);
        const std::vector<Octets> v = lignes(hex);
        ASSERT_EQ(v.size(), c.nb_lignes) << c.nom;
        EXPECT_EQ(v.front(), c.premiere) << c.nom;
        EXPECT_EQ(v[v.size() - 2], c.derniere_donnee) << c.nom;
        EXPECT_EQ(v.back(), ":00000001FF") << c.nom;
        std::vector<uint16_t> relu(c.registres, 0x5555);
        RefusDump9x46 refus;
        ASSERT_EQ(LireDump9x46(FORMAT_HEX, c.ordre, u(hex), hex.size(), static_cast<uint16_t>(c.registres),
                               relu.data(), &refus), 1)
            << c.nom << ": " << refus.raison;
        EXPECT_EQ(relu, registres) << c.nom;
    }
}

TEST(Tailles, BinIsOneByteARegisterIn8BitsTwoIn16) {
    const std::vector<uint16_t> huit = {0x00A5, 0x005A, 0x00FF, 0x0000};
    EXPECT_EQ(ecrire(FORMAT_BIN, ORDRE_OCTET, huit), Octets("\xA5\x5A\xFF\x00", 4));
    // A register beyond a byte keeps its low byte: the part keeps no more.
    EXPECT_EQ(ecrire(FORMAT_BIN, ORDRE_OCTET, {0x1234}), Octets("\x34", 1));
    EXPECT_EQ(ecrire(FORMAT_BIN, ORDRE_GRAND, {0x1234, 0xABCD}), Octets("\x12\x34\xAB\xCD", 4));

    const Octets bin("\xA5\x5A\xFF\x00", 4);
    std::vector<uint16_t> relu(4, 0x5555);
    RefusDump9x46 refus;
    ASSERT_EQ(LireDump9x46(FORMAT_BIN, ORDRE_OCTET, u(bin), bin.size(), 4, relu.data(), &refus), 1);
    EXPECT_EQ(relu, huit);
}

TEST(Tailles, EachSizeIsTheMemorysAndNoOther) {
    const struct {
        const char* nom;
        uint16_t registres;
        OrdreOctets9x46 ordre;
        size_t juste;
        const char* trop_court;  // the reason for one byte less
    } cas[] = {
        {"93C46 x8", 128, ORDRE_OCTET, 128, "127 bytes, where 128 registers take 128"},
        {"93C56 x16", 128, ORDRE_GRAND, 256, "255 bytes, where 128 registers take 256"},
        {"93C66 x8", 512, ORDRE_OCTET, 512, "511 bytes, where 512 registers take 512"},
        {"93C76 x16", 512, ORDRE_PETIT, 1024, "1023 bytes, where 512 registers take 1024"},
        {"93C86 x8", 2048, ORDRE_OCTET, 2048, "2047 bytes, where 2048 registers take 2048"},
        {"93C86 x16", 1024, ORDRE_GRAND, 2048, "2047 bytes, where 1024 registers take 2048"},
    };
    static uint16_t relu[REGISTRES_MAX9x46];
    for (auto c : cas) {
        RefusDump9x46 refus;
        const Octets juste(c.juste, '\x42');
        EXPECT_EQ(LireDump9x46(FORMAT_BIN, c.ordre, u(juste), juste.size(), c.registres, relu, &refus), 1) << c.nom;
        const Octets court(c.juste - 1, '\x42');
        EXPECT_EQ(LireDump9x46(FORMAT_BIN, c.ordre, u(court), court.size(), c.registres, relu, &refus), 0) << c.nom;
        EXPECT_STREQ(refus.raison, c.trop_court) << c.nom;
        const Octets long_(c.juste + 1, '\x42');
        EXPECT_EQ(LireDump9x46(FORMAT_BIN, c.ordre, u(long_), long_.size(), c.registres, relu, &refus), 0) << c.nom;
    }
}

TEST(Tailles, HexBeyondAnEightBitMemoryIsRefused) {
    // 93C46 x8: 128 bytes. Its 9 records, the last one moved to 0080.
    Octets hex;
    for (const char* l : {
             ":10000000000102030405060708090A0B0C0D0E0F78", ":10001000101112131415161718191A1B1C1D1E1F68",
             ":10002000202122232425262728292A2B2C2D2E2F58", ":10003000303132333435363738393A3B3C3D3E3F48",
             ":10004000404142434445464748494A4B4C4D4E4F38", ":10005000505152535455565758595A5B5C5D5E5F28",
             ":10006000606162636465666768696A6B6C6D6E6F18", ":10008000707172737475767778797A7B7C7D7E7FF8",
             ":00000001FF"})
        hex += std::string(l) + "\r\n";
    static uint16_t relu[REGISTRES_MAX9x46];
    RefusDump9x46 refus;
    EXPECT_EQ(LireDump9x46(FORMAT_HEX, ORDRE_OCTET, u(hex), hex.size(), 128, relu, &refus), 0);
    EXPECT_EQ(refus.ligne, 8u);
    EXPECT_STREQ(refus.raison, "byte 0080 is beyond the memory's 128 bytes");
    // The same dump is one of 256 bytes with a gap, for a 93C56 x8.
    EXPECT_EQ(LireDump9x46(FORMAT_HEX, ORDRE_OCTET, u(hex), hex.size(), 256, relu, &refus), 0);
    EXPECT_STREQ(refus.raison, "byte 0070 of the memory's 256 is missing");
}

TEST(Tailles, TheTextFileOfAn8BitPartHoldsEachByteAsFourDigits) {
    EXPECT_EQ(ecrire(FORMAT_TXT, ORDRE_OCTET, {0x00A5, 0x0000, 0x00FF}), "$00A5\r\n$0000\r\n$00FF\r\n");
    // 2048 lines of 7 bytes fit the largest dump written.
    const Octets txt = ecrire(FORMAT_TXT, ORDRE_OCTET, rangs(2048, 0xFF));
    EXPECT_EQ(txt.size(), 2048u * 7);
    EXPECT_EQ(txt.substr(txt.size() - 7), "$00FF\r\n");
}

}  // namespace
