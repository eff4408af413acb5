#include "citer.h"

std::string citer(const std::string& valeur) {
    std::string cite;
    cite.reserve(valeur.size());
    for (char signe : valeur) {
        const unsigned char c = static_cast<unsigned char>(signe);
        if (c < 0x20 || c >= 0x7F) {
            cite += '\\';
            cite += static_cast<char>('0' + (c >> 6));
            cite += static_cast<char>('0' + ((c >> 3) & 7));
            cite += static_cast<char>('0' + (c & 7));
        } else {
            cite += signe;
        }
    }
    return cite;
}

std::string citer(const char* valeur) { return citer(std::string(valeur ? valeur : "")); }
