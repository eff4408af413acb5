// Names as the walk takes them: a name that ends in a slash means a folder,
// and a name as long as a name may be still gets its temporary file beside
// it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dossier_temporaire.h"
#include "platform/disque/disque.h"

namespace {

class Noms : public DossierTemporaire {};

constexpr char OCTETS[] = "nouveau";

// ---- A name that ends in a slash

struct CasBarre {
    const char* nom;
    int erreur;  // of every call on it
};

void PrintTo(const CasBarre& c, std::ostream* os) { *os << c.nom; }

class Barre : public Noms, public ::testing::WithParamInterface<CasBarre> {};

// In the folder: the regular file "fichier", the link "lien" to "cible" (not
// there) and the link "vers_fichier" to "fichier". A name that ends in a
// slash names a folder: where there is none, nothing is made, read or
// replaced, and every call says why the same way.
TEST_P(Barre, UnNomEnBarreVeutUnDossier) {
    const CasBarre& c = GetParam();
    ecrire("fichier", "ancien");
    ASSERT_EQ(symlink("cible", "lien"), 0);
    ASSERT_EQ(symlink("fichier", "vers_fichier"), 0);
    const std::set<std::string> avant = contenu();

    EXPECT_EQ(disque_remplacer(c.nom, OCTETS, sizeof OCTETS - 1, 0, nullptr), c.erreur);
    EXPECT_EQ(disque_verifier_sortie(c.nom, 0), c.erreur);
    EXPECT_EQ(disque_essayer(c.nom), c.erreur);
    int erreur = 0;
    EXPECT_EQ(disque_ouvrir_lecture(c.nom, &erreur), -1);
    EXPECT_EQ(erreur, c.erreur);
    PlaceDisque p;
    EXPECT_EQ(disque_placer(c.nom, &p), c.erreur);
    EXPECT_EQ(p.dossier, -1);
    disque_liberer(&p);

    EXPECT_EQ(contenu(), avant);
    EXPECT_EQ(lire("fichier"), "ancien");
}

INSTANTIATE_TEST_SUITE_P(Table, Barre,
                         ::testing::Values(CasBarre{"absent/", ENOENT}, CasBarre{"absent//", ENOENT},
                                           CasBarre{"./absent/", ENOENT}, CasBarre{"lien/", ENOENT},
                                           CasBarre{"fichier/", ENOTDIR}, CasBarre{"vers_fichier/", ENOTDIR},
                                           CasBarre{"absent/nom", ENOENT}),
                         [](const ::testing::TestParamInfo<CasBarre>& i) {
                             std::string n;
                             for (const char* c = i.param.nom; *c; c++)
                                 n += *c == '/' ? "_barre" : *c == '.' ? "_point" : std::string(1, *c);
                             return n;
                         });

// The same name without the slash is a file made there.
TEST_F(Noms, SansBarreLeFichierEstFait) {
    ASSERT_EQ(disque_remplacer("absent", OCTETS, sizeof OCTETS - 1, 0, nullptr), 0);
    EXPECT_EQ(lire("absent"), "nouveau");
    EXPECT_EQ(contenu(), std::set<std::string>{"absent"});
}

// ---- Names as long as a name may be

class Longueur : public Noms, public ::testing::WithParamInterface<size_t> {};

// The temporary file's name is cut to fit: a file of NAME_MAX bytes, or
// near it, is saved and saved again, and nothing else stays beside it.
TEST_P(Longueur, UnNomLongEstSauveSansResteACote) {
    const std::string nom(GetParam(), 'n');
    ecrire(nom, "ancien");
    ASSERT_EQ(lire(nom), "ancien") << "this filesystem takes no name of " << nom.size() << " bytes";
    ASSERT_EQ(disque_verifier_sortie(nom.c_str(), 0), 0);
    ASSERT_EQ(disque_remplacer(nom.c_str(), OCTETS, sizeof OCTETS - 1, DISQUE_BALAYER, nullptr), 0);
    EXPECT_EQ(lire(nom), "nouveau");
    int verrou = -1;
    ASSERT_EQ(disque_remplacer(nom.c_str(), "encore", 6, 0, &verrou), 0);
    EXPECT_GE(verrou, 0);
    if (verrou >= 0) close(verrou);
    EXPECT_EQ(lire(nom), "encore");
    EXPECT_EQ(contenu(), std::set<std::string>{nom});
}

INSTANTIATE_TEST_SUITE_P(Table, Longueur,
                         ::testing::Values(size_t{NAME_MAX}, size_t{NAME_MAX - 1},
                                           size_t{NAME_MAX - 1 - 12 - 6}, size_t{NAME_MAX - 12 - 6}, size_t{200}),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::to_string(i.param); });

// One byte over is no name at all: said as such, and nothing made.
TEST_F(Noms, UnNomTropLongEstRefuse) {
    const std::string nom(NAME_MAX + 1, 'n');
    EXPECT_EQ(disque_remplacer(nom.c_str(), OCTETS, sizeof OCTETS - 1, 0, nullptr), ENAMETOOLONG);
    EXPECT_EQ(contenu(), std::set<std::string>{});
}

}  // namespace
