#include <cstring>
#include <iostream>

#include "Version.h"

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::cout << "corvane " << CORVANE_VERSION << '\n';
        return 0;
    }
    std::cerr << "usage: corvane --version\n";
    return 2;
}
