/*
 * Passes the command line on and exits with runApplication's status.
 */
#include "application/application.h"

int main(int argc, char *argv[])
{
    return quillmere::runApplication(argc, argv);
}
