#include "state/etat9x46.h"

namespace {

struct ImageVierge {
    ImageVierge() { ViderImage9x46(); }
};

}  // namespace

uint16_t buffer9x46[REGISTRES_MAX9x46];
int16_t siz9x46 = 64;
uint8_t quitter9x46 = 0;
const TypeMemoire9x46* famille9x46 = nullptr;

// After buffer9x46's zero fill: the image holds "not obtained" from the start.
ImageVierge image_vierge;

const TypeMemoire9x46& TypeCourant9x46() { return famille9x46 ? *famille9x46 : TypeDeTaille9x46(siz9x46); }

void ViderImage9x46() {
    for (uint16_t& registre : buffer9x46) registre = 0xFFFF;
}
