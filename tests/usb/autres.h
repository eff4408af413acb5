// USB devices that no adapter drives, for the tests that show they are
// never opened: a USB stick (mass storage, 0781:5567) and a hub (05e3:0610),
// with their real descriptors' ids and classes. Every bulk transfer and
// vendor request stalls, as they would for requests they do not know.
#pragma once
#include "usb_factice.h"

namespace usb_factice {

Appareil cle_usb();
Appareil concentrateur();

}  // namespace usb_factice
