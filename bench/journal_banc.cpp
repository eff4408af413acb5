#include "journal_banc.h"

#include <unistd.h>

#include "fichiers_banc.h"

namespace banc {
namespace {

int fd_journal = -1;

}  // namespace

bool journal_ouvrir(const std::string& chemin, std::string& raison) {
    journal_fermer();
    fd_journal = ouvrir_sortie(chemin, raison);
    return fd_journal >= 0;
}

bool journal_ouvert() { return fd_journal >= 0; }

void journal_noter(uint64_t t, const std::string& texte) {
    if (fd_journal < 0) return;
    const std::string ligne = std::to_string(t) + " " + texte + "\n";
    // One write a line, straight to the file: nothing waits in a buffer.
    // A failed write loses log lines, never the chip's content: carry on.
    tout_ecrire(fd_journal, ligne.data(), ligne.size());
}

void journal_fermer() {
    if (fd_journal < 0) return;
    ::close(fd_journal);
    fd_journal = -1;
}

}  // namespace banc
