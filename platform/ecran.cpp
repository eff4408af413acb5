// Placeholder until the screen model lands.
#include <cstdarg>
#include "conio.h"
#include "ecran.h"
void window(int, int, int, int) {}
void gotoxy(int, int) {}
void textcolor(int) {}
void textbackground(int) {}
void clrscr() {}
void clreol() {}
int cprintf(const char*, ...) { return 0; }
int getch() { return terminal::touche(-1); }
int kbhit() { return 0; }
int cscanf(const char*, ...) { return 0; }
namespace ecran {
void montrer() {}
}
