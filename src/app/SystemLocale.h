#pragma once

#include <string>

// The decimal separator of the user's locale settings, UTF-8 (a comma under
// French settings). The window and previsions-cli both read it here, so the
// two always write numbers alike.
std::string SystemDecimalSeparator();
