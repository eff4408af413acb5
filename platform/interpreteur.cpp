#include "interpreteur.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "ecran.h"
#include "platform/signaux/signaux.h"
#include "platform/terminal/terminal.h"

namespace {

// How long the command is given to end once a signal to end the program
// has been passed on to it; then it is killed.
constexpr auto delai_commande = std::chrono::seconds(2);

// A signal asks the program to end while the command runs: the command gets
// it too (its whole group where it has one), and at most delai_commande to
// end before SIGKILL; the program ends only once it is reaped.
void finir_commande(pid_t pid, bool groupe) {
    // The program's own last resort waits for this: a second more than we do.
    alarm(3);
    const pid_t cible = groupe ? -pid : pid;
    kill(cible, signal_de_fin());
    kill(cible, SIGCONT);  // a stopped editor could not act on it
    const auto fin = std::chrono::steady_clock::now() + delai_commande;
    for (;;) {
        int statut;
        const pid_t r = waitpid(cible, &statut, WNOHANG);
        if (r < 0 && errno != EINTR) return;  // nothing of it is left
        if (std::chrono::steady_clock::now() >= fin) break;
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(cible, SIGKILL);
    while (waitpid(cible, nullptr, 0) > 0 || errno == EINTR) {
    }
}

void (*avant_exec)() = nullptr;

// What system() does, with one difference: where the program owns the
// terminal, the command runs in a process group of its own that gets the
// terminal, so that Ctrl-C, Ctrl-\ and Ctrl-Z typed there reach it alone.
// Returns -1 when no process could be started or waited for, else the wait
// status (a shell that cannot be run exits 127, as with system()).
int lancer(const char* ligne) {
    const bool premier_plan = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();

    // SIGTTOU: changing the terminal's foreground group from the background.
    // The signals to end are held over the fork, so that the child never runs
    // the program's handlers: it sets its own first.
    sigset_t fin, bloques, masque;
    sigemptyset(&fin);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&fin, s);
    bloques = fin;
    sigaddset(&bloques, SIGCHLD);
    sigaddset(&bloques, SIGTTOU);
    sigprocmask(SIG_BLOCK, &bloques, &masque);

    // Should the shell die of a typed Ctrl-\ while the editor lives on, the
    // editor comes to the program rather than to init, and is waited for.
    if (premier_plan) prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t pid = fork();
    if (pid == 0) {
        // First what the port backend holds back from the command.
        if (avant_exec) avant_exec();
        if (premier_plan) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpgrp());
        }
        // The editor starts with the signals as a shell would give them, not
        // as this program set them for itself: the signals to end as the
        // program got them (ignored under nohup, or in a script's background
        // job); the terminal's job-control signals and the file-size limit
        // that a save turned off at their defaults, as a shell with job
        // control gives them to the job it puts in the foreground.
        for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal_comme_au_depart(s);
        struct sigaction defaut;
        std::memset(&defaut, 0, sizeof defaut);
        defaut.sa_handler = SIG_DFL;
        for (int s : {SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ}) sigaction(s, &defaut, nullptr);
        sigprocmask(SIG_SETMASK, &masque, nullptr);
        execl("/bin/sh", "sh", "-c", "--", ligne, static_cast<char*>(nullptr));
        _exit(127);
    }

    // From here a signal to end is the program's again: it passes it on.
    sigprocmask(SIG_UNBLOCK, &fin, nullptr);
    int resultat = -1;
    if (pid > 0) {
        if (premier_plan) {
            setpgid(pid, pid);  // either side may come first
            tcsetpgrp(STDIN_FILENO, pid);
        }
        // The shell first; after a shell killed by a signal, the rest of the
        // command's group too.
        for (;;) {
            int statut = 0;
            if (signal_de_fin()) {  // came before the wait could be woken by it
                finir_commande(pid, premier_plan);
                break;
            }
            const pid_t r = premier_plan ? waitpid(-pid, &statut, WUNTRACED) : waitpid(pid, &statut, 0);
            if (r < 0) {
                if (errno == EINTR) continue;  // a signal to end is seen above
                break;  // nothing of the command is left
            }
            if (WIFSTOPPED(statut)) {
                // Ctrl-Z in the command stops only it; nobody else would
                // ever start it again, so it goes on at once.
                tcsetpgrp(STDIN_FILENO, pid);
                kill(-pid, SIGCONT);
                continue;
            }
            if (r != pid) continue;
            resultat = statut;
            if (!premier_plan || !WIFSIGNALED(statut)) break;
        }
        if (premier_plan) tcsetpgrp(STDIN_FILENO, getpgrp());
    }
    if (premier_plan) prctl(PR_SET_CHILD_SUBREAPER, 0);

    sigprocmask(SIG_SETMASK, &masque, nullptr);
    return resultat;
}

}  // namespace

void interpreteur_avant_exec(void (*f)()) { avant_exec = f; }

int executer_commandes(const char* (*suivante)(int statut)) {
    // As system() does for SIGTSTP, from before the terminal leaves its raw
    // mode to after it is back in it: while the terminal's line mode turns
    // Ctrl-Z into a signal, the stop is not the program's. SIGINT and SIGQUIT
    // keep the program's handlers: typed, they reach the editor alone (its
    // group holds the terminal); sent to the program, they are passed on to
    // the editor and end the program after it, as SIGTERM does.
    struct sigaction ignorer, ancien;
    std::memset(&ignorer, 0, sizeof ignorer);
    ignorer.sa_handler = SIG_IGN;
    sigemptyset(&ignorer.sa_mask);
    sigaction(SIGTSTP, &ignorer, &ancien);

    // The blank screen reaches the terminal before the command takes it over;
    // the screen comes back once, after the last command.
    ecran::montrer();
    terminal::suspendre();
    int resultat = -1;
    for (const char* ligne = suivante(-1); ligne; ligne = suivante(resultat)) resultat = lancer(ligne);
    terminal::reprendre();

    sigaction(SIGTSTP, &ancien, nullptr);
    return resultat;
}

namespace {

const char* ligne_unique = nullptr;

const char* une_seule(int) {
    const char* l = ligne_unique;
    ligne_unique = nullptr;
    return l;
}

}  // namespace

int executer_commande(const char* ligne) {
    ligne_unique = ligne;
    return executer_commandes(une_seule);
}
