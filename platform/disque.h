// Files on disk: opened only when they are what they should be, and replaced
// whole or not at all, through symbolic links that the kernel follows.
#pragma once
#include <cstddef>
#include <sys/stat.h>

// Failures are errno values, and these of this module's own.
constexpr int DISQUE_PAS_ORDINAIRE = -1;  // a FIFO, a folder, a device...
constexpr int DISQUE_PROTEGE = -2;        // a file whose mode lets nobody write it
constexpr int DISQUE_LIEN_REFUSE = -3;    // a link someone else left in a shared folder

// Options of disque_remplacer.
constexpr int DISQUE_GARDER_PROTEGE = 1;  // refuse a file whose mode lets nobody write it
constexpr int DISQUE_BALAYER = 2;         // first remove our own dead temporary files there

// Symbolic links: the kernel follows them (so that fs.protected_symlinks
// applies); where that protection is off, this module applies its rule
// itself: a link in a sticky, world-writable folder that belongs neither to
// this user nor to the folder's owner is not followed (DISQUE_LIEN_REFUSE).

// Opens nom for reading, following symbolic links, without waiting on a FIFO
// or a device and only if it is a regular file: what the name leads to is
// looked at through a descriptor that cannot act on it, then reopened
// through that descriptor, never by name. Returns the descriptor, or -1 with
// the failure in *erreur.
int disque_ouvrir_lecture(const char* nom, int* erreur);

// Gives the file nom the content octets[0..taille-1] as one step: the new
// content is written to a file without a name in the folder of nom's final
// target, reaches the disk, and only then takes the target's place; the
// links stay, and the folder is held by a descriptor for the whole save. A
// file that exists keeps its mode, and its owner and group where the process
// may set them. Anything but a regular file is left as it is. Returns 0, or
// the failure with the old file untouched and no temporary file left.
// Beside the target only our own temporary files are touched: hidden names
// ".NAME.eeprom9x46-XXXXXX", locked while in use; with DISQUE_BALAYER those
// that no live program holds are removed first.
// SIGXFSZ is ignored from the first call on (unless a handler is set), so
// that a file-size limit is a failure (EFBIG) and not the end of the program.
//
// verrou, when given, holds the descriptor of the file now at nom that this
// process keeps locked (flock), or -1: the new file is locked before it is
// named, takes the old descriptor's place in *verrou, and a file locked by
// another process is never replaced (EWOULDBLOCK).
int disque_remplacer(const char* nom, const void* octets, size_t taille, int options,
                     int* verrou);

// SIGXFSZ ignored unless a handler is set: a write past the file-size limit
// then fails with EFBIG instead of ending the program. disque_remplacer does
// it itself; for writers of other files.
void disque_ignorer_sigxfsz();

// All of octets to the open file fd, however many writes it takes, with
// SIGXFSZ set aside as above. Returns 0 or the failure (EIO for a write that
// took nothing).
int disque_ecrire_tout(int fd, const void* octets, size_t taille);

// Whether a file can be made in the folder of nom's final target: a temporary
// file is created and removed there. Returns 0 or the failure.
int disque_essayer(const char* nom);

// Removes, in the folder of nom's final target, our own temporary files that
// no live program holds; nothing else. Returns 0 or the failure to reach the
// folder.
int disque_balayer(const char* nom);

// For writers of other files. A descriptor (O_PATH) of what nom leads to,
// links followed as above, its status in *s; -1 with the failure in *erreur,
// ENOENT when nothing is there (the links on the way being allowed).
int disque_ouvrir_chemin(const char* nom, struct stat* s, int* erreur);
// Opens again, with drapeaux, what such a descriptor holds (checked against
// *s); nom is used only where /proc is missing.
int disque_rouvrir(int chemin, const struct stat* s, const char* nom, int drapeaux, int* erreur);
// Whether the links of nom, followed now, lead to the file *s (0), to
// something else (EAGAIN), or through a link that is refused.
int disque_verifier_liens(const char* nom, const struct stat* s);

// Removes a named temporary file of disque_remplacer under way, if any.
// Async-signal-safe: for the handlers of the signals that end the program.
void disque_nettoyer();

// The failure in words, in English (strerror for errno values).
const char* disque_texte(int erreur);
