/*
 * Prints one line, "quick search", and exits with status 0.
 */
#include <iostream>

int main()
{
    std::cout << "quick search\n";
    return 0;
}
