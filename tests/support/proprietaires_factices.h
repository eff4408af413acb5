// Owners made up, so that the rules on other users' files in shared folders
// are tried by any user, root or not: fstat and fstatat show the owner given
// here for the files named, as if another user had made them. Everything
// else shows its own owner.
#pragma once
#include <sys/types.h>

#include <string>

namespace proprietaires_factices {

// The file at chemin, itself (a link is not followed), shows proprietaire
// as its owner from now on. false when there is no such file or too many
// are named already (a handful).
bool attribuer(const std::string& chemin, uid_t proprietaire);

// Every file shows its own owner again.
void oublier();

}  // namespace proprietaires_factices
