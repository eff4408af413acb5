// A user-space gpiochip: the kernel's GPIO character device answered inside
// the process, under libgpiod, by functions that take the place of the C
// library's (open, close, read, ioctl, stat, lstat, fstat, access, readlink,
// scandir, clock_gettime) for the fake chips' paths and descriptors, /dev's
// other gpiochip names (missing) and their sysfs entries, and pass every
// other call on. The ioctls are the first line interface (linux/gpio.h,
// GPIO_GET_CHIPINFO_IOCTL to GPIOHANDLE_SET_LINE_VALUES_IOCTL), the one
// Debian 12's libgpiod 1.6 speaks, answered as the kernel's gpiolib-cdev.c
// does them: its checks of the request's flags, the bias on the line's pad,
// refusals included. The socket's lines drive the shared chip model, DO at
// the model's level where the chip drives it and at the pad's pull (the bias
// asked) or else the board's (modele::tirer_do) where it does not.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gpiochip_factice {

struct Ligne {
    std::string nom;          // "" for a line the chip gives no name
    std::string consommateur; // held by someone else (a driver, a program): its label; "" when free
};

// What /dev/gpiochipN is: the kernel's GPIO chip, or something else under
// that name, for what -p must never open (an open raises a serial port's
// DTR, resets what hangs on it).
enum class Nature {
    gpio,
    serie,         // a serial port's node (4:64 and on, group dialout, sysfs class tty)
    fichier_root,  // a regular file that root alone may read and write
};

// How the chip's kernel takes a bias asked of a line (GPIOHANDLE_REQUEST_BIAS_*).
enum class Biais {
    applique,  // Linux 5.5 and later, a driver that pulls: the pad pulled as asked
    inconnu,   // before Linux 5.5: an unknown flag, EINVAL
    ignore,    // a driver that cannot pull (its ENOTSUPP swallowed by gpiolib): taken, the pad unchanged
};

struct Puce {
    int numero;               // /dev/gpiochipN
    std::string etiquette;    // "pinctrl-bcm2711"
    std::vector<Ligne> lignes;
    int errno_ouvrir = 0;     // EACCES: this user may not open it
    gid_t groupe = 0;         // the node's group, as stat shows it: root, as Debian leaves it
    Nature nature = Nature::gpio;
    Biais biais = Biais::applique;
};

// Which lines of which chip the socket is wired to; vcc -1 for a supply
// fixed on the board's pin.
struct Socle {
    int puce = 0;
    int cs = 17, sk = 27, di = 22, do_ = 23, vcc = -1;
};

// The chips, the socket, the record emptied; the chip model left as it is.
// horloge_reelle: the chip model's time follows the monotonic clock (a
// program's real waits); otherwise each ioctl on a line handle takes 1 us
// and the waits move it (the bench's port_attente_us).
void installer(const std::vector<Puce>& puces, const Socle& socle, bool horloge_reelle = false);
// No chip any more: every call goes to the C library.
void retirer();

// Called once, at the first call the fake looks at, when set: the
// preloaded fake configures itself there, once every library of the
// process has been initialised.
extern void (*au_premier_appel)();

// A Raspberry Pi 4's main chip, names and all (58 lines, GPIO0 to GPIO57).
Puce puce_pi(int numero = 0);

// From the next line request on, a request that includes this line is
// refused with EBUSY as if another program had just taken it (-1: none).
void prendre_ailleurs(int decalage);

// What was asked of the chips, one line each: "open /dev/gpiochip0 O_RDWR
// O_CLOEXEC" (or O_PATH, O_RDONLY), "chipinfo", "lineinfo 17", "linehandle
// out 17,27,22 = 0,0,0 'eeprom9x46'", "linehandle in 23 pull-up
// 'eeprom9x46'", "refused: ...", and on the socket's handles the line states
// as the chip sees them, "c.d" (the letter when high) with the supply ("c.d
// +" when a supply line is high), and "?1" / "?0" for DO read.
const std::vector<std::string>& journal();
void oublier();
// From now on every open() of the process goes in the record too, whatever
// its path ("open /etc/... O_RDONLY"): what the program opened, and how.
void noter_toute_ouverture(bool oui);
// Only the line states and DO reads, from the record.
std::vector<std::string> signaux();

// From the next line set on, the record's clock: CLOCK_MONOTONIC as the
// process reads it moves pas_ns on at each look, the calls to the chip take
// no time, so that what a line state lasted is what the program timed
// itself, whatever the machine's load. 0: the machine's clock again.
void compter_le_temps(int64_t pas_ns);

// Line-set calls on the socket's handles so far, and the least time between
// two of them (the outputs' request counting as the first) (ns; 0 before
// two).
uint64_t nb_ecritures();
uint64_t nb_lectures();  // line reads on the socket's chip
int64_t tenue_min_ns();
// The least time from a line set to the DO read after it (ns; 0 before one).
int64_t lecture_min_ns();

// From the nth line call on the socket's handles on (counted from now), the
// chip is gone, as when its device is unplugged: every call on its handles
// fails with ENODEV. 0: never.
void debrancher_apres(uint64_t n);

}  // namespace gpiochip_factice
