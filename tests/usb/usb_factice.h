// USB devices on a bus of umockdev's, for libusb: their nodes and
// descriptors, usbfs's transfers handed to the emulation behind each. The
// test program runs under umockdev-wrapper (sous_umockdev.sh).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace usb_factice {

enum class Etat { libre, occupe };

// What a device is and how it answers.
struct Appareil {
    // The device descriptor then the configuration's, in hexadecimal, as
    // usbfs gives them.
    std::string descripteurs;
    int vitesse;                       // in Mb/s: 12 full speed, 480 high speed
    std::vector<std::string> chaines;  // the string descriptors 1, 2, ..., in ASCII
    // A bulk OUT transfer: false when the device refuses it (it stalls).
    bool (*sortie)(uint8_t point, const uint8_t* octets, size_t n);
    // What an IN transfer of at most max bytes gets: its length, 0 while
    // nothing is there, -1 when refused (the host's buffer would overflow).
    long (*entree)(uint8_t point, uint8_t* dest, size_t max);
    // A vendor request on endpoint 0 (the standard ones, string
    // descriptors, are answered here): the length of data answered, or -1
    // when it stalls. nullptr: every vendor request stalls.
    int (*controle)(uint8_t type, uint8_t requete, uint16_t valeur, uint16_t index, uint8_t* donnees,
                    size_t taille);
    // Its state as plugged in.
    void (*reinitialiser)();
};

// The testbed, once; that device plugged in at that bus and number, beside
// those already there. occupe: its interface is claimed by someone else
// (the claim fails with EBUSY).
void brancher(int bus, int adresse, const Appareil& appareil, Etat etat = Etat::libre);
// Every device unplugged.
void debrancher();
// The device at that place gone while it is open, as an unplug leaves it:
// from now on every request on its node fails with ENODEV, and what it was
// still to answer ends so.
void arracher(int bus, int adresse);
// The node of the device last plugged in, in the testbed's folder (for the
// test that takes it away from the user).
std::string noeud();
// A kernel driver bound to interface 0 of the device last plugged in, as
// the kernel binds one: usbfs names it, a claim fails with EBUSY while it
// is bound, and it is detached and bound again through usbfs.
void lier_pilote(const std::string& pilote);
// What usbfs was asked of the device at that place, in order: "open" (the
// node opened by libusb, which asks its capabilities), "driver?",
// "detach", "attach", "claim", "release", "transfer EP" (its endpoint in
// hexadecimal), others by their request number.
std::vector<std::string> actes(int bus, int adresse);
// The kernel driver bound to it now; empty: none.
std::string pilote(int bus, int adresse);

// Devices of other ids, for the adapters' device check: a USB stick (mass
// storage, 0781:5567, with a serial number) and a four-port hub
// (05e3:0608). Their endpoints refuse every transfer; usbfs records what
// it is asked of them (actes).
Appareil cle_usb();
Appareil concentrateur_usb();

// The testbed given up, its folder removed with it.
void retirer_banc();
// The testbed's folder, for UMOCKDEV_DIR: a program started under umockdev's
// preload with it set finds these devices, served by this process.
std::string racine();

}  // namespace usb_factice
