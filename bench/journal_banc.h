// The bench's session log: plain text, one line per instruction the chip
// decoded or refused and one per fault it saw, each with the bench time in
// microseconds. Each line goes to the file as it is written, so a program
// that is killed leaves everything up to its last instruction.
#pragma once
#include <cstdint>
#include <string>

namespace banc {

// Creates or empties the file. false with the reason in raison.
bool journal_ouvrir(const std::string& chemin, std::string& raison);
bool journal_ouvert();

// One line: the time, a blank, the text.
void journal_noter(uint64_t t, const std::string& texte);

void journal_fermer();

}  // namespace banc
