// libFuzzer target: any bytes as the register file's content, loaded with
// each memory type. A load must never touch the registers past the type, and
// must read what it was given.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/etat9x46.h"
#include "imagefile/fichier9x46.h"

namespace {

std::filesystem::path dossier;

void nettoyer() {
    std::error_code ignore;
    std::filesystem::remove_all(dossier, ignore);
}

void verifier(bool condition, const char* quoi) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_chargement: %s\n", quoi);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string modele = (std::filesystem::temp_directory_path() / "fuzz9x46-XXXXXX").string();
    if (mkdtemp(modele.data()) == nullptr) std::abort();
    dossier = modele;
    std::filesystem::current_path(dossier);
    std::atexit(nettoyer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    for (int16_t type : {16, 64}) {
        siz9x46 = type;
        const char* nom = type == 16 ? "NMC9306.TXT" : "NMC9346.TXT";
        {
            std::ofstream f(nom, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(donnees), static_cast<std::streamsize>(taille));
        }
        for (int n = 0; n < 64; n++) buffer9x46[n] = static_cast<uint16_t>(0xA500 + n);
        verifier(ChargerData() == 1, "a readable file was reported as not loaded");
        verifier(fichier9x46 == -1, "the register file was left open");
        for (int n = type; n < 64; n++)
            verifier(buffer9x46[n] == 0xA500 + n, "a register past the memory type changed");
        // Nothing left in the file for the first register: every register is
        // marked as not obtained.
        if (taille == 0 || donnees[0] == 0x1A)
            for (int n = 0; n < type; n++)
                verifier(buffer9x46[n] == 0xFFFF, "a register without a line kept a value");
        std::remove(nom);
    }
    return 0;
}
