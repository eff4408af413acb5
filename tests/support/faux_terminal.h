// A terminal for the tests: keys come from a queue the test fills, what the
// model shows is kept. getch() with an empty queue fails the test rather
// than hang.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace faux_terminal {

void reinitialiser();

// Queues PC key codes, or the bytes of a string as codes.
void taper(const std::vector<int>& codes);
void taper(const std::string& touches);

int touches_restantes();
// The longest wait the program allowed in its last request for a key, in
// milliseconds (negative: as long as it takes).
int derniere_attente();

// Called each time the program asks for a key, before it gets one: the
// moment a user looks at the screen.
void sur_attente(std::function<void()> f);
int montrages();           // how often the model was shown
int suspensions();         // how often the terminal was handed over
bool suspendu();           // handed over and not yet taken back

}  // namespace faux_terminal
