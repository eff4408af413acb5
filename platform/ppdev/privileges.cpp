// Whether a root process started through sudo goes back to its user, and
// the refusal of a copy that runs setuid.
#include <sys/auxv.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "ppdev.h"

namespace ppdev {
namespace {

// A plain decimal id: digits only, no sign, no space, below (id_t)-1, which
// the set*id calls take as "leave unchanged".
bool lire_id(const char* texte, uint32_t& id) {
    if (!texte || !*texte) return false;
    uint64_t valeur = 0;
    for (const char* c = texte; *c; c++) {
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
        valeur = valeur * 10 + static_cast<uint64_t>(*c - '0');
        if (valeur >= UINT32_MAX) return false;
    }
    id = static_cast<uint32_t>(valeur);
    return true;
}

// Before main and before the program's other initialisers: a setuid copy
// reads nothing, not even its arguments, and touches no terminal.
__attribute__((constructor(101))) void refuser_au_depart() { exiger_sans_setuid(); }

}  // namespace

const char LIGNE_SETUID[] =
    "eeprom9x46: this program is not meant to be setuid or setgid (nor to hold file "
    "capabilities): start it through sudo instead\n";

bool privileges_empruntes(uid_t ruid, uid_t euid, gid_t rgid, gid_t egid,
                          unsigned long at_secure) {
    return ruid != euid || rgid != egid || at_secure != 0;
}

void exiger_sans_setuid() {
    if (!privileges_empruntes(getuid(), geteuid(), getgid(), getegid(), getauxval(AT_SECURE)))
        return;
    // write and _exit: nothing of the program, nor of its atexit handlers,
    // runs with the caller's environment.
    ssize_t n = write(STDERR_FILENO, LIGNE_SETUID, std::strlen(LIGNE_SETUID));
    (void)n;
    _exit(2);
}

Abandon decider_abandon(uid_t ruid, uid_t euid, const char* sudo_uid, const char* sudo_gid) {
    if (ruid != euid) return {Abandon::emprunte, 0, 0};
    if (euid != 0 || sudo_uid == nullptr) return {Abandon::garder, 0, 0};
    uint32_t uid, gid;
    if (!lire_id(sudo_uid, uid) || !lire_id(sudo_gid, gid)) return {Abandon::refuser, 0, 0};
    // sudo run by root itself: already the invoking user.
    if (uid == 0) return {Abandon::garder, 0, 0};
    return {Abandon::abandonner, static_cast<uid_t>(uid), static_cast<gid_t>(gid)};
}

}  // namespace ppdev
