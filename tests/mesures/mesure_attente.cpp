// What the wait for the chip's ready status costs, on the bench with the real
// waits: P of 64 registers (the writes, each followed by its look at DO, then
// the read-back) for chips of 2, 10 and 15 ms and one without status. Real
// time against the floor (64 cycles plus the read-back), the bench's own
// time, and the processor time used. Prints figures; asserts nothing.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/banc.h"
#include "link/link9x46.h"
#include "platform/port.h"

namespace {

using horloge = std::chrono::steady_clock;

double ms_depuis(horloge::time_point debut) {
    return std::chrono::duration<double, std::milli>(horloge::now() - debut).count();
}

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long changements_volontaires() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

bool preparer(const char* cycle, const char* statut) {
    unsetenv("EEPROM9X46_SIM_CHIP");
    unsetenv("EEPROM9X46_SIM_IMAGE");
    unsetenv("EEPROM9X46_SIM_TRACE");
    unsetenv("EEPROM9X46_SIM_LOG");
    setenv("EEPROM9X46_SIM_CYCLE_US", cycle, 1);
    setenv("EEPROM9X46_SIM_STATUS", statut, 1);
    banc::reinitialiser();
    char message[2048];
    if (port_ouvrir(nullptr, message, sizeof message) != 0) {
        std::fputs(message, stderr);
        return false;
    }
    SetPort(0x378);
    AlimON();
    Commande(ENABLE);
    return true;
}

struct Mesure {
    double reel_ms, cpu_ms, lecture_ms, banc_ms;
    long reveils;
    int resultat;
};

Mesure une_fois(const char* cycle, const char* statut, int tour) {
    Mesure m{};
    if (!preparer(cycle, statut)) return m;
    uint16_t image[64], relu[64];
    for (int r = 0; r < 64; r++) image[r] = static_cast<uint16_t>((r + tour) * 0x0101);

    // The read-back alone, for the floor.
    auto debut = horloge::now();
    ReadAll(relu, 64);
    m.lecture_ms = ms_depuis(debut);

    const uint64_t t0 = banc::temps_us();
    const long v0 = changements_volontaires();
    const double c0 = cpu_ms();
    debut = horloge::now();
    const Bilan9x46 bilan = ProgrammerEtVerifier(image, 64, relu, nullptr);
    m.reel_ms = ms_depuis(debut);
    m.cpu_ms = cpu_ms() - c0;
    m.reveils = changements_volontaires() - v0;
    m.banc_ms = (banc::temps_us() - t0) / 1000.0;
    m.resultat = bilan.resultat;
    banc::terminer();
    return m;
}

void mesurer(const char* titre, const char* cycle, const char* statut, double cycle_ms) {
    constexpr int tours = 5;
    std::vector<Mesure> v;
    for (int i = 0; i < tours; i++) v.push_back(une_fois(cycle, statut, i));
    std::sort(v.begin(), v.end(), [](const Mesure& a, const Mesure& b) { return a.reel_ms < b.reel_ms; });
    const Mesure& med = v[tours / 2];
    const double plancher = 64 * cycle_ms + med.lecture_ms;
    std::printf("%s\n", titre);
    std::printf("  P(64): %8.2f ms real (median of %d; %.2f to %.2f), floor %7.2f ms "
                "(64 x %.0f ms + read-back %.2f ms): %+.2f ms, %+.1f%%\n",
                med.reel_ms, tours, v.front().reel_ms, v.back().reel_ms, plancher, cycle_ms, med.lecture_ms,
                med.reel_ms - plancher, 100.0 * (med.reel_ms - plancher) / plancher);
    std::printf("         %8.2f ms on the bench's clock; processor %.2f ms (%.1f%% of the real time); "
                "%ld sleeps that gave the processor up; result %s\n",
                med.banc_ms, med.cpu_ms, 100.0 * med.cpu_ms / med.reel_ms, med.reveils,
                med.resultat == RESULTAT_FAIT ? "done" : "NOT done");
}

}  // namespace

int main() {
    mesurer("2 ms chip", "2000", "1", 2);
    mesurer("10 ms chip", "10000", "1", 10);
    mesurer("15 ms chip", "15000", "1", 15);
    mesurer("10 ms chip without status (the fixed 10 ms)", "10000", "0", 10);
    banc::reinitialiser();
    return 0;
}
