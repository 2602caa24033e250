#pragma once

#include <string>

// The system's reason for a failed file operation, in French, from its errno:
// the usual causes have their own short text, anything else gives the
// number with the system's own (English) description.
std::string SystemReason(int error);
