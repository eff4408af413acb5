// Whether a root process started through sudo goes back to its user.
#include <cctype>
#include <cstdint>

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

}  // namespace

Abandon decider_abandon(uid_t euid, const char* sudo_uid, const char* sudo_gid) {
    if (euid != 0 || sudo_uid == nullptr) return {Abandon::garder, 0, 0};
    uint32_t uid, gid;
    if (!lire_id(sudo_uid, uid) || !lire_id(sudo_gid, gid)) return {Abandon::refuser, 0, 0};
    // sudo run by root itself: already the invoking user.
    if (uid == 0) return {Abandon::garder, 0, 0};
    return {Abandon::abandonner, static_cast<uid_t>(uid), static_cast<gid_t>(gid)};
}

}  // namespace ppdev
