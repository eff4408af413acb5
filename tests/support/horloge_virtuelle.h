// A virtual clock in place of the real wait: delay() returns at once, adds
// its milliseconds here and tells the port backend, as the real wait does.
#pragma once
#include <cstdint>
#include <vector>

namespace horloge_virtuelle {

void reinitialiser();
uint64_t maintenant_ms();
const std::vector<uint16_t>& attentes();  // every delay() in order

}  // namespace horloge_virtuelle
