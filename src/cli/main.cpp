/*
 * Hands the whole command line to one Cli and exits with its result.
 */
#include "cli.h"

int main(int argc, char** argv) {
    vexa::cli::Cli cli;
    return cli.run(argc, argv);
}
