// The fake terminal's guard against a test that never ends: a program loop
// that polls for keys that never come fails the test instead of spinning.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/conio.h"
#include "tests/support/faux_terminal.h"

namespace {

// A main loop as the program's, whose quit key has been broken: it reads
// every key and never leaves.
void boucle_sans_fin() {
    for (;;)
        if (kbhit()) getch();
}

TEST(FauxTerminal, AMainLoopWhoseQuitKeyDoesNotQuitFailsInsteadOfSpinning) {
    faux_terminal::reinitialiser();
    faux_terminal::taper("1Q");
    std::string raison;
    try {
        boucle_sans_fin();
    } catch (const std::runtime_error& e) {
        raison = e.what();
    }
    EXPECT_EQ(raison,
              "the program polled for a key 100000 times in a row and none was typed: a loop "
              "that never ends");
    EXPECT_EQ(faux_terminal::touches_restantes(), 0);
}

TEST(FauxTerminal, APollLoopIdleBetweenKeysRunsLongerThanTheBoundWhenKeysKeepComing) {
    // A key comes after 60000 empty polls each time, five times over: 300000
    // polls in all, never 100000 in a row without a key, and the loop ends on
    // the fifth key as a quit key would.
    faux_terminal::reinitialiser();
    int polls = 0;
    faux_terminal::sur_attente([&] {
        if (++polls % 60000 == 0) faux_terminal::taper("x");
    });
    int touches = 0;
    EXPECT_NO_THROW({
        while (touches < 5)
            if (kbhit()) {
                getch();
                touches++;
            }
    });
    EXPECT_EQ(touches, 5);
    EXPECT_EQ(polls, 300000);
}

TEST(FauxTerminal, GetchOnAnEmptyQueueFailsAtOnce) {
    faux_terminal::reinitialiser();
    EXPECT_THROW(getch(), std::runtime_error);
}

}  // namespace
