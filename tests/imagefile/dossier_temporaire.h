// Each test runs in a fresh folder of its own, removed afterwards, so the
// register files of one test never meet another's.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

class DossierTemporaire : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modele = (std::filesystem::temp_directory_path() / "fichier9x46-XXXXXX").string();
        ASSERT_NE(mkdtemp(modele.data()), nullptr);
        dossier = modele;
        precedent = std::filesystem::current_path();
        std::filesystem::current_path(dossier);
    }
    void TearDown() override {
        std::filesystem::current_path(precedent);
        std::error_code ignore;
        std::filesystem::remove_all(dossier, ignore);
    }

    static void ecrire(const std::string& nom, const std::string& octets) {
        std::ofstream f(nom, std::ios::binary | std::ios::trunc);
        f << octets;
    }
    static std::string lire(const std::string& nom) {
        std::ifstream f(nom, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Names of everything in the test's folder.
    std::set<std::string> contenu() const {
        std::set<std::string> noms;
        for (const auto& e : std::filesystem::directory_iterator(dossier))
            noms.insert(e.path().filename().string());
        return noms;
    }
    static mode_t mode(const std::string& nom) {
        struct stat s;
        stat(nom.c_str(), &s);
        return s.st_mode & 07777;
    }

    std::filesystem::path dossier;
    std::filesystem::path precedent;
};
