// Program entry: answer the command line, take the port, draw the screen,
// handle keys until Q or Esc, give the screen back. The supply is left as it
// is on the way out.
#include "console9x46.h"
#include "link/link9x46.h"
#include "platform/arguments.h"
#include "platform/conio.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    int statut = traiter_arguments(argc, argv);
    if (statut >= 0) return statut;
    terminal::exiger();  // no terminal to draw on: stop before the port is touched
    SetPort(0x378);
    for (int n = 0; n < 64; n++) buffer9x46[n] = 0xFFFF;
    Presentation9x46();
    AfficheBuffer9x46();
    do {
        clavier9x46();
    } while (quitter9x46 == 0);
    textbackground(0);
    textcolor(7);
    window(1, 1, 80, 25);
    clrscr();
    return 0;
}
