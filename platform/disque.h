// Files on disk: opened for reading only when they are regular files, and
// replaced whole or not at all, through symbolic links.
#pragma once
#include <cstddef>

// Failures are errno values, and these two of this module's own.
constexpr int DISQUE_PAS_ORDINAIRE = -1;  // a FIFO, a folder, a device...
constexpr int DISQUE_PROTEGE = -2;        // a file whose mode lets nobody write it

// Options of disque_remplacer.
constexpr int DISQUE_GARDER_PROTEGE = 1;  // refuse a file whose mode lets nobody write it

// Opens nom for reading, following symbolic links, without waiting on a FIFO
// or a device and only if it is a regular file. Returns the descriptor, or -1
// with the failure in *erreur.
int disque_ouvrir_lecture(const char* nom, int* erreur);

// Gives the file nom the content octets[0..taille-1] as one step: the new
// content is written to a file without a name in the folder of nom's final
// target (symbolic links followed), reaches the disk, and only then takes the
// target's place; the links stay. A file that exists keeps its mode, and its
// owner and group where the process may set them. Anything but a regular file
// is left as it is. Returns 0, or the failure with the old file untouched and
// no temporary file left. Nothing else beside the target is touched: a
// file there that looks like a temporary name may be the operator's copy.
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

// Whether a file can be made in the folder of nom's final target: a temporary
// file is created and removed there. Returns 0 or the failure.
int disque_essayer(const char* nom);

// Removes a named temporary file of disque_remplacer under way, if any.
// Async-signal-safe: for the handlers of the signals that end the program.
void disque_nettoyer();

// The failure in words, in English (strerror for errno values).
const char* disque_texte(int erreur);
