/*
 * Copies a folder tree to a place that is absent or empty, and otherwise only tells whether what
 * stands there is an archive of the wanted station. The copy is built in a staging folder next to
 * the destination and appears under its final name by one rename, the last step. A single error
 * code runs through the copy steps: the first failure stops the loop, removes the staging folder
 * and becomes a TProgramError.
 */
#include "archive/ExampleArchive.h"

#include <string>
#include <system_error>

#include <unistd.h>

#include "data/ArchiveStation.h"
#include "data/Errors.h"

namespace fs = std::filesystem;

namespace {

bool EmptyOrAbsent(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    // An error here counts as absent, so that the copy is tried and its own steps report what is
    // wrong. A link is neither absent nor a directory, so it counts as occupied even when it leads
    // nowhere.
    if (error || status.type() == fs::file_type::not_found)
        return true;
    return status.type() == fs::file_type::directory && fs::is_empty(folder, error) && !error;
}

// The example's station, when `folder` is an archive of it.
bool IsExampleArchive(const fs::path& folder) {
    try {
        const auto station = ReadArchiveStation(folder);
        return station && station->Number == kExampleStation;
    } catch (const TProgramError&) {
        return false;
    }
}

void Fail(const fs::path& destination, const std::error_code& error) {
    throw TProgramError("L'exemple n'a pas pu être copié dans « " + destination.string() + " » : " + error.message());
}

} // namespace

TExamplePlace PlaceExample(const fs::path& source, const fs::path& destination) {
    if (!EmptyOrAbsent(destination))
        return IsExampleArchive(destination) ? TExamplePlace::AlreadyThere : TExamplePlace::Occupied;
    std::error_code error;
    if (fs::symlink_status(source, error).type() != fs::file_type::directory)
        throw TProgramError("L'exemple (Lelystad) n'est pas installé : le dossier « " + source.string() + " » manque.");
    fs::create_directories(destination.parent_path(), error);
    if (error)
        Fail(destination, error);
    // The staging folder shares the destination's parent so that the final rename normally stays
    // within one file system. The process number keeps two running programs from using the same
    // name.
    const fs::path staging = destination.parent_path() / ("." + destination.filename().string() + ".copie-" +
                                                          std::to_string(static_cast<long>(::getpid())));
    fs::remove_all(staging, error);
    const auto clean = [&] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };
    fs::create_directory(staging, error);
    if (error)
        Fail(destination, error);
    for (fs::recursive_directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error)) {
        // What the build tree's copy gained when it was opened is not the
        // example's: the install leaves it out too.
        const std::string name = entry->path().filename().string();
        if (entry.depth() == 0 && (name == kArchiveCacheFolder || name == kArchiveStatedEveningsFile)) {
            entry.disable_recursion_pending();
            continue;
        }
        const fs::path target = staging / fs::relative(entry->path(), source);
        const fs::file_type type = entry->symlink_status().type();
        if (type == fs::file_type::directory)
            fs::create_directory(target, error);
        else if (type == fs::file_type::regular)
            fs::copy_file(entry->path(), target, error);
        else
            continue;
        // copy_file carries the source's mode over, so a read-only file would stay read-only. A
        // directory needs these rights at once, because its contents are visited next.
        if (!error)
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
        if (!error && type == fs::file_type::directory)
            fs::permissions(target, fs::perms::owner_exec, fs::perm_options::add, error);
        if (error)
            break;
    }
    // On POSIX, rename replaces an empty directory but fails on one that has gained an entry since
    // the first check.
    if (!error)
        fs::rename(staging, destination, error);
    if (error) {
        clean();
        Fail(destination, error);
    }
    return TExamplePlace::Copied;
}
