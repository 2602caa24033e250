#include "app/CliReplay.h"

#include <ostream>

int RunCli(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "previsions-cli: not implemented\n";
    return 2;
}
