// Reading the screen model as a user sees it.
#pragma once
#include <string>

namespace lecture_ecran {

// Row y (1-25) of the screen, its 80 code page 437 bytes.
std::string ligne(int y);

// Columns x to x + n - 1 of row y.
std::string texte(int x, int y, int n);

// "FG/BG" of a cell, e.g. "15/1" for white on blue.
std::string couleurs(int x, int y);

}  // namespace lecture_ecran
