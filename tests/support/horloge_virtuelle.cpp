#include "horloge_virtuelle.h"

#include "platform/delai.h"
#include "platform/port.h"

namespace horloge_virtuelle {
namespace {
uint64_t temps = 0;
std::vector<uint16_t> journal;
std::function<void(uint16_t)> observateur;
}  // namespace

void reinitialiser() {
    temps = 0;
    journal.clear();
    observateur = nullptr;
}

void sur_attente(std::function<void(uint16_t)> f) { observateur = std::move(f); }
uint64_t maintenant_ms() { return temps; }
const std::vector<uint16_t>& attentes() { return journal; }

}  // namespace horloge_virtuelle

void delay(uint16_t ms) {
    if (horloge_virtuelle::observateur) horloge_virtuelle::observateur(ms);
    horloge_virtuelle::temps += ms;
    horloge_virtuelle::journal.push_back(ms);
    port_attente(ms);
}
