#include <iostream>
#include <string>
#include <vector>

#include "app/CliReplay.h"

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunCli(arguments, std::cout, std::cerr);
}
