#include "ouverture_usb.h"

#include <libusb-1.0/libusb.h>

std::string ErreurOuvertureUsb9x46(int r, const char* appareil, const std::string& ou) {
    const std::string ici = std::string("eeprom9x46: ") + appareil + " at " + ou;
    if (r == LIBUSB_ERROR_ACCESS)
        return ici +
               " may not be opened by this user; to do: install the udev rule that gives it to the plugdev "
               "group (see the README), join plugdev and plug it in again, or run with sudo\n";
    if (r == LIBUSB_ERROR_BUSY)
        return ici + " is in use by another program or driver; to do: close that program, then try again\n";
    if (r == LIBUSB_ERROR_NO_DEVICE) return ici + " went away; to do: plug it in again, then try again\n";
    return std::string("eeprom9x46: cannot open ") + appareil + " at " + ou + ": " + libusb_strerror(r) +
           "; to do: plug it in again, then try again\n";
}

const AppareilUsb9x46* AppareilUsbDe9x46(libusb_device* appareil, const char* adaptateur) {
    libusb_device_descriptor d;
    if (!appareil || libusb_get_device_descriptor(appareil, &d) != 0) return nullptr;
    return AppareilUsb9x46De(adaptateur, d.idVendor, d.idProduct);
}
