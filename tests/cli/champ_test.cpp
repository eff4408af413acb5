// The field that produce writes into each image, put in by hand: each
// format, both byte orders of a 16-bit dump, a part in bytes, and the
// values that run out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/champ.h"

namespace {

Champ9x46 preparer(const char* serie, const char* mac, const char* debut, size_t nb_octets = 128) {
    Champ9x46 c;
    std::string raison;
    EXPECT_TRUE(PreparerChamp9x46(serie, mac, debut, nullptr, nb_octets, 0, &c, &raison)) << raison;
    return c;
}

struct Cas {
    const char* serie;
    const char* mac;
    const char* debut;
    OrdreOctets9x46 ordre;
    uint16_t nb_reg;
    std::vector<std::pair<int, uint16_t>> attendus;  // the registers that change, and to what
};

TEST(Champ, PoseDansLOrdreDuDump) {
    const Cas cas[] = {
        // Bytes 4 to 6 of a dump high byte first: register 2's two, register 3's high one.
        {"4:3", nullptr, "0x123456", ORDRE_GRAND, 64, {{2, 0x1234}, {3, 0x56FF}}},
        // Low byte first: byte 4 is register 2's low byte.
        {"4:3", nullptr, "0x123456", ORDRE_PETIT, 64, {{2, 0x3412}, {3, 0xFF56}}},
        {"1:2:bin-little", nullptr, "0xABCD", ORDRE_GRAND, 64, {{0, 0xFFCD}, {1, 0xABFF}}},
        {"0:3:bcd", nullptr, "123456", ORDRE_GRAND, 64, {{0, 0x1234}, {1, 0x56FF}}},
        {"0:3:bcd", nullptr, "123456", ORDRE_PETIT, 64, {{0, 0x3412}, {1, 0xFF56}}},
        {"2:2:bcd", nullptr, "7", ORDRE_GRAND, 64, {{1, 0x0007}}},
        {nullptr, "0x10", "00:11:22:33:44:55", ORDRE_GRAND, 64, {{8, 0x0011}, {9, 0x2233}, {10, 0x4455}}},
        {nullptr, "0x10", "00:11:22:33:44:55", ORDRE_PETIT, 64, {{8, 0x1100}, {9, 0x3322}, {10, 0x5544}}},
        // A part in bytes: one byte a register, the last two.
        {"126:2", nullptr, "0xBEEF", ORDRE_OCTET, 128, {{126, 0xBE}, {127, 0xEF}}},
    };
    for (const Cas& c : cas) {
        const size_t octets = c.ordre == ORDRE_OCTET ? c.nb_reg : 2u * c.nb_reg;
        const Champ9x46 champ = preparer(c.serie, c.mac, c.debut, octets);
        std::vector<uint16_t> image(c.nb_reg, c.ordre == ORDRE_OCTET ? 0xFF : 0xFFFF);
        std::vector<uint16_t> attendu = image;
        for (auto [r, v] : c.attendus) attendu[r] = v;
        PoserChamp9x46(champ, champ.debut, image.data(), c.nb_reg, c.ordre);
        EXPECT_EQ(image, attendu) << (c.serie ? c.serie : c.mac) << " " << NomOrdre9x46(c.ordre);
    }
}

TEST(Champ, ValeursEtSuivants) {
    const Champ9x46 mac = preparer(nullptr, "0", "00:11:22:33:44:ff");
    uint64_t v = 0;
    ASSERT_TRUE(SuivantChamp9x46(mac, mac.debut, &v));
    EXPECT_EQ(TexteValeurChamp9x46(mac, v), "00:11:22:33:45:00");
    EXPECT_FALSE(SuivantChamp9x46(mac, 0xFFFFFFFFFFFFull, &v));
    const Champ9x46 bcd = preparer("0:1:bcd", nullptr, "98");
    ASSERT_TRUE(SuivantChamp9x46(bcd, 98, &v));
    EXPECT_EQ(v, 99u);
    EXPECT_FALSE(SuivantChamp9x46(bcd, 99, &v));
    const Champ9x46 huit = preparer("0:8", nullptr, "18446744073709551615");
    EXPECT_EQ(huit.debut, UINT64_MAX);
    EXPECT_FALSE(SuivantChamp9x46(huit, huit.debut, &v));
    for (const char* faux : {"00:11:22:33:44", "00:11:22:33:44:5g", "00-11-22-33-44-55", "00:11:22:33:44:555"})
        EXPECT_FALSE(LireValeurChamp9x46(mac, faux, &v)) << faux;
}

// A --count whose last chip takes the field's last number fits; one more
// does not.
TEST(Champ, UnNombreQuiRemplitLeChamp) {
    struct Cas {
        const char* serie;
        const char* mac;
        const char* debut;
        const char* pas;
        uint64_t nb_puces;
        bool pris;
    };
    const Cas cas[] = {
        {"0:1", nullptr, "250", nullptr, 6, true},  // 250 to 255
        {"0:1", nullptr, "250", nullptr, 7, false},
        {"0:2:bcd", nullptr, "9990", "3", 4, true},  // 9990, 9993, 9996, 9999
        {"0:2:bcd", nullptr, "9990", "3", 5, false},
        {"0:1", nullptr, "255", nullptr, 1, true},
        {"0:1", nullptr, "255", nullptr, 2, false},
        {nullptr, "0", "ff:ff:ff:ff:ff:fd", "2", 2, true},
        {nullptr, "0", "ff:ff:ff:ff:ff:fd", "2", 3, false},
        {"0:8", nullptr, "0", "0xFFFFFFFFFFFFFFFF", 2, true},  // 0 and the largest
        {"0:8", nullptr, "1", "0xFFFFFFFFFFFFFFFF", 2, false},
    };
    for (const Cas& c : cas) {
        Champ9x46 champ;
        std::string raison;
        EXPECT_EQ(PreparerChamp9x46(c.serie, c.mac, c.debut, c.pas, 128, c.nb_puces, &champ, &raison), c.pris)
            << (c.serie ? c.serie : c.mac) << " from " << c.debut << ", " << c.nb_puces << " chips: " << raison;
    }
}

// A value read back from a journal: a NUL in it, or anything after the
// number, is no value.
TEST(Champ, ValeurLueDUnFichier) {
    const Champ9x46 serie = preparer("0:4", nullptr, "1");
    const Champ9x46 mac = preparer(nullptr, "0", "00:11:22:33:44:55");
    uint64_t v = 0;
    EXPECT_TRUE(LireValeurChamp9x46(serie, std::string("20260003"), &v));
    EXPECT_EQ(v, 20260003u);
    EXPECT_TRUE(LireValeurChamp9x46(mac, std::string("00:11:22:33:44:55"), &v));
    EXPECT_EQ(v, 0x001122334455u);
    for (const std::string& faux : {std::string("5\0junk", 6), std::string("5\0", 2), std::string("5junk"),
                                    std::string("5 "), std::string("")})
        EXPECT_FALSE(LireValeurChamp9x46(serie, faux, &v)) << faux;
    EXPECT_FALSE(LireValeurChamp9x46(mac, std::string("00:11:22:33:44:55\0x", 19), &v));
}

}  // namespace
