#include "journal_banc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace banc {
namespace {

int fd_journal = -1;

}  // namespace

bool journal_ouvrir(const std::string& chemin, std::string& raison) {
    journal_fermer();
    fd_journal = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_journal < 0) {
        raison = std::string("it cannot be created (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool journal_ouvert() { return fd_journal >= 0; }

void journal_noter(uint64_t t, const std::string& texte) {
    if (fd_journal < 0) return;
    const std::string ligne = std::to_string(t) + " " + texte + "\n";
    // One write a line, straight to the file: nothing waits in a buffer.
    // A failed write loses log lines, never the chip's content: carry on.
    const char* p = ligne.data();
    size_t reste = ligne.size();
    while (reste > 0) {
        const ssize_t n = ::write(fd_journal, p, reste);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        reste -= static_cast<size_t>(n);
    }
}

void journal_fermer() {
    if (fd_journal < 0) return;
    ::close(fd_journal);
    fd_journal = -1;
}

}  // namespace banc
