// A virtual clock in place of the real wait: delay() returns at once, adds
// its milliseconds here and tells the port backend, as the real wait does.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace horloge_virtuelle {

void reinitialiser();
uint64_t maintenant_ms();
const std::vector<uint16_t>& attentes();  // every delay() in order

// Called at the start of each delay(), with its milliseconds: what the
// screen shows during a wait.
void sur_attente(std::function<void(uint16_t)> f);

}  // namespace horloge_virtuelle
