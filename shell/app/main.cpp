/*
 * Hands the command line to the shell and returns its result.
 */
#include "shell_application.h"

int main(int argc, char *argv[])
{
    return quillmere::runShell(argc, argv);
}
