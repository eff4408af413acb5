// The command line. Both programs run their screen when given no argument;
// --help and --version are answered before the terminal or the port is
// touched, and anything else is refused.
#pragma once

// -1 when there is no argument and the program should run as usual;
// otherwise the answer or the complaint has been written, and this is the
// status to exit with: 0 after --help or --version, 1 when their output
// could not be written, 2 for any other argument.
int traiter_arguments(int argc, char** argv);
