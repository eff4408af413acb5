// A terminal for the tests: keys come from a queue the test fills, what the
// model shows is kept. A program that waits for a key that never comes
// fails the test rather than hang: getch() with an empty queue at once, a
// poll that finds the queue empty after polls_sans_touche_max times in a row.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace faux_terminal {

void reinitialiser();

// Far more empty polls in a row than any test makes (an idle loop of a test
// polls a few times between keys), far fewer than a loop that never ends
// makes in a second.
constexpr int polls_sans_touche_max = 100000;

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
