#pragma once

#include <string>
#include <string_view>

// Writes `bytes` as the whole of the file `path`, beside it first and then
// renamed over it in one step: a file that was there stays whole until the
// new one is complete, and a failed write leaves nothing behind. An existing
// file keeps its permissions. Raises a TProgramError that gives the system's
// reason in French (SystemReason), for the caller to put after the file's
// name: "fichier ou dossier introuvable".
void WriteWholeFile(const std::string& path, std::string_view bytes);
