// Files on disk: opened only when they are what they should be, and replaced
// whole or not at all, through symbolic links that this module follows
// itself, one by one, under the rule below.
#pragma once
#include <cstddef>
#include <string>
#include <sys/stat.h>

// Failures are errno values, and these of this module's own.
constexpr int DISQUE_PAS_ORDINAIRE = -1;  // a FIFO, a folder, a device...
constexpr int DISQUE_PROTEGE = -2;        // a file whose mode lets nobody write it
constexpr int DISQUE_LIEN_REFUSE = -3;    // a link someone else left in a shared folder
constexpr int DISQUE_AUTRUI = -4;         // an output of another user in a shared folder
constexpr int DISQUE_EN_USAGE = -5;       // a file this program keeps for its own use

// Options of disque_remplacer.
constexpr int DISQUE_GARDER_PROTEGE = 1;  // refuse a file whose mode lets nobody write it
constexpr int DISQUE_BALAYER = 2;         // first remove our own dead temporary files there

// Names: a path is walked once, a folder at a time, each held by a
// descriptor; a symbolic link on the way is read through a descriptor of
// its own and followed only under the kernel's rule (fs.protected_symlinks),
// whatever that setting says, widened to the shared folders below: a link in
// a sticky folder that others may write (world- or group-writable) that
// belongs neither to this user nor to the folder's owner is not followed
// (DISQUE_LIEN_REFUSE), as a file planted there is not taken. The last part
// is then looked at, opened or replaced relative to its folder's
// descriptor, never through the name again, so a link or a folder swapped
// meanwhile is never followed. The links that /proc makes for descriptors
// (/dev/stdout, /dev/fd/N) lead to what they hold.
//
// Outputs in a shared folder: in a sticky folder that others may write
// (world- or group-writable), anything but a folder that belongs neither to
// this user nor to the folder's owner is not taken as an output
// (DISQUE_AUTRUI), as the kernel's fs.protected_regular=2 and
// fs.protected_fifos=2 would refuse it to an open that creates.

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
// may set them. Anything but a regular file is left as it is, and so is an
// output of another user in a shared folder or one of this program's own
// (see above). Returns 0, or the failure with the old file untouched and no
// temporary file left.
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

// Whether disque_remplacer(nom, ..., options, nullptr) would take nom, found
// before anything is written: what is there is looked at as it would be (a
// regular file, not read-only with DISQUE_GARDER_PROTEGE, writable, not
// another user's in a shared folder, not this program's own), and the folder
// takes a temporary file. Returns 0 or the failure.
int disque_verifier_sortie(const char* nom, int options);

// Files this program keeps open for its own use (the bench's image, trace
// and log): disque_remplacer and disque_verifier_sortie refuse them as
// outputs (DISQUE_EN_USAGE), but for the file held in the verrou of a
// replacement. disque_rendre before the descriptor is closed. A handful at
// most.
void disque_reserver(int fd);
void disque_rendre(int fd);

// Removes, in the folder of nom's final target, our own temporary files that
// no live program holds; nothing else. Returns 0 or the failure to reach the
// folder.
int disque_balayer(const char* nom);

// Where nom leads, for writers of other files: the folder that holds its
// final target (links followed as above), that target's name there and,
// when something is there, a descriptor (O_PATH) of it with its status; a
// missing target is no failure, a missing folder on the way is (ENOENT).
// Where a descriptor's link in /proc leads to something that has no folder
// (a pipe, a socket), dossier is -1.
struct PlaceDisque {
    int dossier = -1;  // O_PATH
    int cible = -1;    // O_PATH, -1 when nothing is there
    struct stat etat;  // cible's
    char base[256];
};
int disque_placer(const char* nom, PlaceDisque* p);
void disque_liberer(PlaceDisque* p);
// Opens again, with drapeaux, what p->cible holds, never by name (EAGAIN
// should it no longer be that file). -1 with the failure in *erreur.
int disque_rouvrir(const PlaceDisque* p, int drapeaux, int* erreur);
// Whether what p holds may be written as an output: 0, DISQUE_AUTRUI or
// DISQUE_EN_USAGE.
int disque_sortie_permise(const PlaceDisque* p);
// disque_essayer in p's folder (0 where it has none).
int disque_essayer_place(const PlaceDisque* p);

// Removes a named temporary file of disque_remplacer under way, if any.
// Async-signal-safe: for the handlers of the signals that end the program.
void disque_nettoyer();

// The folder of nom as it is written, for a message: "." for a bare name,
// "/" for a name at the root.
std::string disque_dossier_ecrit(const std::string& nom);

// The failure in words, in English (strerror for errno values).
const char* disque_texte(int erreur);
