// Whether a root process started through sudo goes back to its user.
#include <gtest/gtest.h>

#include "platform/ppdev/ppdev.h"

using ppdev::Abandon;

namespace {

struct CasAbandon {
    const char* nom;
    uid_t euid;
    const char* sudo_uid;  // nullptr: unset
    const char* sudo_gid;
    Abandon::Genre genre;
    uid_t uid;
    gid_t gid;
};

class Decision : public ::testing::TestWithParam<CasAbandon> {};

TEST_P(Decision, SuitSudoSeulementQuandOnEstRoot) {
    const CasAbandon& c = GetParam();
    const Abandon a = ppdev::decider_abandon(c.euid, c.sudo_uid, c.sudo_gid);
    EXPECT_EQ(a.genre, c.genre);
    if (c.genre == Abandon::abandonner) {
        EXPECT_EQ(a.uid, c.uid);
        EXPECT_EQ(a.gid, c.gid);
    }
}

constexpr auto G = Abandon::garder;
constexpr auto A = Abandon::abandonner;
constexpr auto R = Abandon::refuser;

INSTANTIATE_TEST_SUITE_P(
    Cas, Decision,
    ::testing::Values(
        CasAbandon{"sudo", 0, "1000", "1000", A, 1000, 1000},
        CasAbandon{"groupe_autre_que_l_uid", 0, "1001", "100", A, 1001, 100},
        CasAbandon{"plus_grand_id_valide", 0, "4294967294", "4294967294", A, 4294967294u,
                   4294967294u},
        CasAbandon{"root_sans_sudo", 0, nullptr, nullptr, G, 0, 0},
        CasAbandon{"root_sans_sudo_gid_seul", 0, nullptr, "1000", G, 0, 0},
        CasAbandon{"utilisateur_ordinaire", 1000, "1000", "1000", G, 0, 0},
        CasAbandon{"utilisateur_ordinaire_sudo_invalide", 1000, "abc", nullptr, G, 0, 0},
        CasAbandon{"sudo_depuis_root", 0, "0", "0", G, 0, 0},
        CasAbandon{"uid_vide", 0, "", "1000", R, 0, 0},
        CasAbandon{"uid_lettres", 0, "abc", "1000", R, 0, 0},
        CasAbandon{"uid_negatif", 0, "-1", "1000", R, 0, 0},
        CasAbandon{"uid_signe_plus", 0, "+1000", "1000", R, 0, 0},
        CasAbandon{"uid_espace", 0, " 1000", "1000", R, 0, 0},
        CasAbandon{"uid_suivi_de_lettres", 0, "1000x", "1000", R, 0, 0},
        CasAbandon{"uid_hexadecimal", 0, "0x3e8", "1000", R, 0, 0},
        CasAbandon{"uid_moins_un_en_clair", 0, "4294967295", "1000", R, 0, 0},
        CasAbandon{"uid_trop_grand", 0, "99999999999999999999", "1000", R, 0, 0},
        CasAbandon{"gid_absent", 0, "1000", nullptr, R, 0, 0},
        CasAbandon{"gid_lettres", 0, "1000", "users", R, 0, 0},
        CasAbandon{"gid_moins_un", 0, "1000", "-1", R, 0, 0}),
    [](const auto& info) { return std::string(info.param.nom); });

}  // namespace
