#pragma once

#include <string>
#include <string_view>

// Month files are 8-bit text in the Western code page: a byte of 128 or above
// is the Windows-1252 character of that code, written out here as UTF-8. The
// five codes that page leaves unassigned keep their C1 control character.
std::string Windows1252ToUtf8(std::string_view bytes);
