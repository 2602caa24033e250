#include <iostream>
#include <string>
#include <vector>

#include "app/Cli.h"
#include "forecast/LargeBlocks.h"

// previsions-cli: replays the window's actions from the command line. The
// arguments are taken as UTF-8, which is what Linux terminals send.
int main(int argc, char* argv[]) {
    ReturnLargeBlocksOnFree();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunCli(arguments, std::cout, std::cerr);
}
