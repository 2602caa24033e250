/*
 * Maps an errno value to a short French phrase through a single switch. It keeps no state and
 * takes the code as an argument, so a caller has to save errno before another system call can
 * change it.
 */
#include "data/SystemReason.h"

#include <cerrno>
#include <cstring>

std::string SystemReason(int error) {
    switch (error) {
    case ENOENT:
        return "fichier ou dossier introuvable";
    case EACCES:
    case EPERM:
        return "permission refusée";
    case EISDIR:
        return "c'est un dossier";
    case ENOTDIR:
        return "un élément du chemin n'est pas un dossier";
    case ENOSPC:
        return "plus de place sur le disque";
    case EDQUOT:
        return "quota de disque dépassé";
    case EROFS:
        return "système de fichiers en lecture seule";
    case EFBIG:
        return "fichier trop grand";
    case EIO:
        return "erreur d'entrée-sortie du disque";
    case ENAMETOOLONG:
        return "nom trop long";
    case ELOOP:
        return "trop de liens symboliques";
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case ENOMEM:
        return "mémoire insuffisante";
    case EEXIST:
        return "existe déjà";
    case EXDEV:
        return "pas sur le même système de fichiers";
    default:
        // The concatenation copies strerror's text at once, since a later strerror call may
        // overwrite its buffer.
        return "erreur système " + std::to_string(error) + " (" + std::strerror(error) + ")";
    }
}
