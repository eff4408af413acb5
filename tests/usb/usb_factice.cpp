#include "usb_factice.h"

#include <sys/ioctl.h>

#include <linux/usbdevice_fs.h>  // after sys/ioctl.h, which defines _IOR

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace usb_factice {
namespace {

struct Branche {
    std::string chemin;  // /dev/bus/usb/BBB/DDD
    std::string sysfs;
    Appareil appareil;
    Etat etat;
    std::string pilote;               // the kernel driver bound to interface 0; empty: none
    std::string delie;                // the one detached from it, to be bound again
    std::vector<std::string> actes;   // what usbfs was asked of it, in order
};

UMockdevTestbed* banc = nullptr;
UMockdevIoctlBase* gestionnaire = nullptr;
std::vector<Branche> branches;

std::mutex verrou;
std::deque<UMockdevIoctlData*> faits;  // URBs done, to be reaped
struct Attente {
    UMockdevIoctlData* urb;
    size_t appareil;
};
std::deque<Attente> entrees;  // IN URBs waiting for an answer
std::vector<std::string> arraches;  // the nodes of devices unplugged while open

// The URB's status and length as the client will reap them: set in the
// local copy, which umockdev writes back into the client's URB (and its
// buffer, resolved at the submit) when the reap completes; so the client
// may be this process or another one.
void finir(UMockdevIoctlData* urb_data, int statut, int longueur) {
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urb_data->data);
    urb->status = statut;
    urb->actual_length = longueur;
    faits.push_back(urb_data);
}

// The IN URBs that an answer waits for, in order for each device.
void repondre() {
    for (auto it = entrees.begin(); it != entrees.end();) {
        auto* reel = reinterpret_cast<usbdevfs_urb*>(it->urb->data);
        const Appareil& a = branches[it->appareil].appareil;
        const long n = a.entree(reel->endpoint, static_cast<uint8_t*>(reel->buffer),
                                static_cast<size_t>(reel->buffer_length));
        if (n == 0) {
            ++it;
            continue;
        }
        finir(it->urb, n < 0 ? -EOVERFLOW : 0, n < 0 ? 0 : static_cast<int>(n));
        it = entrees.erase(it);
    }
}

// A string descriptor in UTF-16LE: 0 is the list of languages (US English).
int chaine(const Appareil& a, uint8_t indice, uint8_t* donnees, size_t taille) {
    std::vector<uint8_t> d;
    if (indice == 0) {
        d = {4, 3, 0x09, 0x04};
    } else {
        if (indice > a.chaines.size()) return -1;
        const std::string& s = a.chaines[indice - 1];
        d = {static_cast<uint8_t>(2 + 2 * s.size()), 3};
        for (char c : s) d.insert(d.end(), {static_cast<uint8_t>(c), 0});
    }
    const size_t n = d.size() < taille ? d.size() : taille;
    std::memcpy(donnees, d.data(), n);
    return static_cast<int>(n);
}

// A control URB: the 8 bytes of its setup, then its data stage.
void controle(UMockdevIoctlData* u, const Appareil& a) {
    auto* reel = reinterpret_cast<usbdevfs_urb*>(u->data);
    auto* tampon = static_cast<uint8_t*>(reel->buffer);
    const uint8_t type = tampon[0], requete = tampon[1];
    const uint16_t valeur = static_cast<uint16_t>(tampon[2] | tampon[3] << 8);
    const uint16_t index = static_cast<uint16_t>(tampon[4] | tampon[5] << 8);
    const size_t longueur = static_cast<size_t>(tampon[6] | tampon[7] << 8);
    int n = -1;
    if (type == 0x80 && requete == 6 && (valeur >> 8) == 3)
        n = chaine(a, static_cast<uint8_t>(valeur & 0xFF), tampon + 8, longueur);
    else if ((type & 0x60) == 0x40 && a.controle)
        n = a.controle(type, requete, valeur, index, tampon + 8, longueur);
    finir(u, n < 0 ? -EPIPE : 0, n < 0 ? 0 : n);
}

// Each request by its name, a transfer with its endpoint.
void noter(Branche& b, gulong requete) {
    std::string a;
    switch (requete) {
        case USBDEVFS_GET_CAPABILITIES: a = "open"; break;  // libusb asks it as it opens the node
        case USBDEVFS_GETDRIVER: a = "driver?"; break;
        case USBDEVFS_CLAIMINTERFACE: a = "claim"; break;
        case USBDEVFS_RELEASEINTERFACE: a = "release"; break;
        case USBDEVFS_CLEAR_HALT: a = "clear halt"; break;
        case USBDEVFS_RESETEP: a = "reset endpoint"; break;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
        case USBDEVFS_DISCARDURB: return;  // what follows a transfer
        case USBDEVFS_IOCTL:
        case USBDEVFS_SUBMITURB: return;  // noted with what they carry
        default: {
            char t[32];
            std::snprintf(t, sizeof t, "request %lx", static_cast<unsigned long>(requete));
            a = t;
        }
    }
    b.actes.push_back(a);
}

gboolean ioctl_usbfs(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
    std::lock_guard<std::mutex> g(verrou);
    const std::string noeud_client = umockdev_ioctl_client_get_devnode(client);
    // Unplugged: what it had still to answer is reaped, with the unplug's
    // status; anything else fails.
    const gulong demande = umockdev_ioctl_client_get_request(client);
    const bool recolte = demande == USBDEVFS_REAPURB || demande == USBDEVFS_REAPURBNDELAY;
    for (const std::string& p : arraches) {
        if (p != noeud_client || (recolte && !faits.empty())) continue;
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    size_t qui = branches.size();
    for (size_t i = 0; i < branches.size(); i++)
        if (branches[i].chemin == noeud_client) qui = i;
    if (qui == branches.size()) return FALSE;
    Branche& b = branches[qui];
    const gulong requete = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    noter(b, requete);
    switch (requete) {
        case USBDEVFS_GETDRIVER:
            if (!b.pilote.empty()) {
                UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
                auto* g = reinterpret_cast<usbdevfs_getdriver*>(d->data);
                std::snprintf(g->driver, sizeof g->driver, "%s", b.pilote.c_str());
                umockdev_ioctl_client_complete(client, 0, 0);
                umockdev_ioctl_data_unref(d);
                return TRUE;
            }
            umockdev_ioctl_client_complete(client, -1, ENODATA);  // no kernel driver holds it
            return TRUE;
        case USBDEVFS_IOCTL: {
            // The driver let go (DISCONNECT) or bound again (CONNECT).
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
            const int code = reinterpret_cast<usbdevfs_ioctl*>(d->data)->ioctl_code;
            umockdev_ioctl_data_unref(d);
            b.actes.push_back(code == static_cast<int>(USBDEVFS_DISCONNECT) ? "detach"
                              : code == static_cast<int>(USBDEVFS_CONNECT)  ? "attach"
                                                                            : "ioctl " + std::to_string(code));
            if (code == static_cast<int>(USBDEVFS_DISCONNECT) && !b.pilote.empty()) {
                b.delie = b.pilote;
                b.pilote.clear();
                umockdev_ioctl_client_complete(client, 0, 0);
            } else if (code == static_cast<int>(USBDEVFS_CONNECT) && b.pilote.empty() && !b.delie.empty()) {
                b.pilote = b.delie;
                umockdev_ioctl_client_complete(client, 0, 0);
            } else {
                umockdev_ioctl_client_complete(client, -1, ENODATA);
            }
            return TRUE;
        }
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
            const guint32 caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
            std::memcpy(d->data, &caps, sizeof caps);
            umockdev_ioctl_client_complete(client, 0, 0);
            umockdev_ioctl_data_unref(d);
            return TRUE;
        }
        case USBDEVFS_CLAIMINTERFACE:
            if (b.etat == Etat::occupe || !b.pilote.empty())
                umockdev_ioctl_client_complete(client, -1, EBUSY);
            else
                umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_SUBMITURB: {
            UMockdevIoctlData* u = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
            auto* urb = reinterpret_cast<usbdevfs_urb*>(u->data);
            char nom[32];
            std::snprintf(nom, sizeof nom, "transfer %02x", urb->endpoint);
            b.actes.push_back(nom);
            // The buffer, copied here: urb->buffer points to the copy from
            // now on (the URB keeps it).
            UMockdevIoctlData* tampon = urb->buffer_length > 0
                                            ? umockdev_ioctl_data_resolve(u, offsetof(usbdevfs_urb, buffer),
                                                                          static_cast<gsize>(urb->buffer_length), nullptr)
                                            : nullptr;
            if (urb->buffer_length > 0 && !tampon) {
                umockdev_ioctl_data_unref(u);
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return TRUE;
            }
            if (tampon) umockdev_ioctl_data_unref(tampon);
            if (urb->type == USBDEVFS_URB_TYPE_CONTROL && urb->buffer_length >= 8) {
                controle(u, b.appareil);
            } else if (urb->type != USBDEVFS_URB_TYPE_BULK) {
                umockdev_ioctl_data_unref(u);
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            } else if (!(urb->endpoint & 0x80)) {
                const auto* octets = static_cast<const uint8_t*>(urb->buffer);
                const bool pris =
                    b.appareil.sortie(urb->endpoint, octets, static_cast<size_t>(urb->buffer_length));
                finir(u, pris ? 0 : -EPIPE, pris ? urb->buffer_length : 0);
            } else {
                entrees.push_back({u, qui});
            }
            repondre();
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: {
            repondre();
            if (faits.empty()) {
                umockdev_ioctl_client_complete(client, -1, EAGAIN);
                return TRUE;
            }
            UMockdevIoctlData* u = faits.front();
            faits.pop_front();
            UMockdevIoctlData* p = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
            umockdev_ioctl_data_set_ptr(p, 0, u);
            umockdev_ioctl_client_complete(client, 0, 0);
            umockdev_ioctl_data_unref(p);
            umockdev_ioctl_data_unref(u);
            return TRUE;
        }
        case USBDEVFS_DISCARDURB: {
            for (auto it = entrees.begin(); it != entrees.end(); ++it) {
                if (it->urb->client_addr ==
                    reinterpret_cast<gulong>(*static_cast<void**>(static_cast<void*>(arg->data)))) {
                    UMockdevIoctlData* u = it->urb;
                    entrees.erase(it);
                    finir(u, -ENOENT, 0);
                    umockdev_ioctl_client_complete(client, 0, 0);
                    return TRUE;
                }
            }
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

void brancher(int bus, int adresse, const Appareil& appareil, Etat etat) {
    if (!banc) {
        banc = umockdev_testbed_new();
        gestionnaire = umockdev_ioctl_base_new();
        g_object_connect(gestionnaire, "signal-after::handle-ioctl", G_CALLBACK(ioctl_usbfs), nullptr, nullptr);
    }
    char b[8], d[8];
    std::snprintf(b, sizeof b, "%03d", bus);
    std::snprintf(d, sizeof d, "%03d", adresse);
    Branche br{std::string("/dev/bus/usb/") + b + "/" + d, "", appareil, etat, "", "", {}};
    // One there already at that place is unplugged first.
    for (size_t i = 0; i < branches.size(); i++) {
        if (branches[i].chemin != br.chemin) continue;
        umockdev_testbed_remove_device(banc, branches[i].sysfs.c_str());
        umockdev_testbed_detach_ioctl(banc, branches[i].chemin.c_str(), nullptr);
        std::lock_guard<std::mutex> g(verrou);
        branches.erase(branches.begin() + static_cast<long>(i));
        faits.clear();
        entrees.clear();
        break;
    }
    umockdev_testbed_attach_ioctl(banc, br.chemin.c_str(), gestionnaire, nullptr);
    const std::string port = std::to_string(bus) + "-" + std::to_string(adresse);
    const std::string description =
        std::string("P: /devices/usb") + std::to_string(bus) + "/" + port + "\n" +
        "N: bus/usb/" + b + "/" + d + "\n" +
        "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n" +
        "E: BUSNUM=" + b + "\nE: DEVNUM=" + d + "\nE: DEVNAME=" + br.chemin + "\n" +
        "A: busnum=" + std::to_string(bus) + "\\n\nA: devnum=" + std::to_string(adresse) + "\\n\n" +
        "A: bConfigurationValue=1\\n\nA: speed=" + std::to_string(appareil.vitesse) + "\\n\n" +
        "H: descriptors=" + appareil.descripteurs + "\n";
    umockdev_testbed_add_from_string(banc, description.c_str(), nullptr);
    br.sysfs = std::string("/sys/devices/usb") + std::to_string(bus) + "/" + port;
    if (appareil.reinitialiser) appareil.reinitialiser();
    std::lock_guard<std::mutex> g(verrou);
    arraches.erase(std::remove(arraches.begin(), arraches.end(), br.chemin), arraches.end());
    branches.push_back(br);
}

void arracher(int bus, int adresse) {
    char chemin[32];
    std::snprintf(chemin, sizeof chemin, "/dev/bus/usb/%03d/%03d", bus, adresse);
    std::lock_guard<std::mutex> g(verrou);
    for (size_t i = 0; i < branches.size(); i++) {
        if (branches[i].chemin != chemin) continue;
        arraches.push_back(chemin);
        for (auto it = entrees.begin(); it != entrees.end();) {
            if (it->appareil != i) {
                ++it;
                continue;
            }
            finir(it->urb, -ENODEV, 0);
            it = entrees.erase(it);
        }
    }
}

void debrancher() {
    if (!banc) return;
    std::vector<Branche> partis;
    {
        std::lock_guard<std::mutex> g(verrou);
        partis.swap(branches);
        faits.clear();
        entrees.clear();
    }
    for (const Branche& b : partis) {
        umockdev_testbed_remove_device(banc, b.sysfs.c_str());
        umockdev_testbed_detach_ioctl(banc, b.chemin.c_str(), nullptr);
    }
}

std::string noeud() {
    std::lock_guard<std::mutex> g(verrou);
    if (branches.empty()) return "";
    gchar* racine = umockdev_testbed_get_root_dir(banc);
    std::string n = std::string(racine) + branches.back().chemin;
    g_free(racine);
    return n;
}

void retirer_banc() {
    debrancher();
    if (!banc) return;
    g_object_unref(banc);
    banc = nullptr;
}

std::string racine() {
    gchar* r = umockdev_testbed_get_root_dir(banc);
    std::string t(r);
    g_free(r);
    return t;
}

}  // namespace usb_factice

namespace usb_factice {

namespace {

bool refuse_sortie(uint8_t, const uint8_t*, size_t) { return false; }
long refuse_entree(uint8_t, uint8_t*, size_t) { return -1; }

}  // namespace

Appareil cle_usb() {
    return {"120100020000004081076755000101020301"
            "09022000010100803209040000020806500007058102000200" "07050202000200",
            480, {"SanDisk", "Cruzer Blade", "4C530001"}, refuse_sortie, refuse_entree, nullptr, nullptr};
}

Appareil concentrateur_usb() {
    return {"1201000209000140e3050806010000010001"
            "0902190001010000e0320904000001090000000705810301000c",
            480, {"USB2.0 Hub"}, refuse_sortie, refuse_entree, nullptr, nullptr};
}

void lier_pilote(const std::string& pilote) {
    std::lock_guard<std::mutex> g(verrou);
    if (!branches.empty()) branches.back().pilote = pilote;
}

std::vector<std::string> actes(int bus, int adresse) {
    char t[32];
    std::snprintf(t, sizeof t, "/dev/bus/usb/%03d/%03d", bus, adresse);
    std::lock_guard<std::mutex> g(verrou);
    for (const Branche& b : branches)
        if (b.chemin == t) return b.actes;
    return {};
}

std::string pilote(int bus, int adresse) {
    char t[32];
    std::snprintf(t, sizeof t, "/dev/bus/usb/%03d/%03d", bus, adresse);
    std::lock_guard<std::mutex> g(verrou);
    for (const Branche& b : branches)
        if (b.chemin == t) return b.pilote;
    return "";
}

}  // namespace usb_factice
