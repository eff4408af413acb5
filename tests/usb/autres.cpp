#include "autres.h"

namespace usb_factice {
namespace {

bool refuser_sortie(uint8_t, const uint8_t*, size_t) { return false; }
long refuser_entree(uint8_t, uint8_t*, size_t) { return -1; }

}  // namespace

Appareil cle_usb() {
    // Device: USB 2.00, class in the interface, 64-byte endpoint 0,
    // 0781:5567 bcdDevice 1.00, strings 1 to 3. Configuration: one
    // interface of class 08 (mass storage), SCSI, bulk-only, bulk 0x81 and
    // 0x02 of 512 bytes.
    return {"12010002000000408107675500010102030" "1"
            "09022000010100803209040000020806500007058102000200070502020002" "00",
            480,
            {"SanDisk", "Cruzer Blade", "4C530001230101117283"},
            refuser_sortie,
            refuser_entree,
            nullptr,
            nullptr};
}

Appareil concentrateur() {
    // Device: class 09 (hub), 05e3:0610 bcdDevice 85.60, its product string
    // alone; one interface of class 09 and its interrupt endpoint 0x81.
    return {"120100020900014" "0e305100660850001000" "1"
            "09021900010100e000090400000109000000070581030100" "0c",
            480,
            {"USB2.1 Hub"},
            refuser_sortie,
            refuser_entree,
            nullptr,
            nullptr};
}

}  // namespace usb_factice
