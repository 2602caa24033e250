#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Writes a set of files into an archive so that an import that fails, is
// cancelled or is interrupted leaves each of them as it was or complete:
// every file is written to a staging folder beside its place
// (".previsions-import-XXXXXX", hidden from every reader of the archive),
// all are flushed to the disk, and only then each is renamed over its name.
//
// The writer holds an exclusive lock on the archive folder for its whole
// life, so that two imports into one archive run one after the other; and
// a lock on each staging folder it makes, so that the staging left by an
// import that was killed (SIGKILL, a power cut) is told from a running
// one's and removed, by the next import into the same archive.
class TStagedWriter {
public:
    // Makes `archive` (and the folders above it) when missing, waits for
    // the archive's lock, then removes the staging folders of killed imports
    // in the archive and in its year folders. `cancel`, when set while the
    // lock is awaited, stops the wait (Cancelled() is then true). Raises
    // TImportError (Write) when the folder cannot be made or locked.
    TStagedWriter(const std::string& archive, const std::atomic<bool>* cancel);
    // Removes what is staged and not in place, and the folders this writer
    // made when they hold nothing.
    ~TStagedWriter();
    TStagedWriter(const TStagedWriter&) = delete;
    TStagedWriter& operator=(const TStagedWriter&) = delete;

    bool Cancelled() const { return Cancel_ != nullptr && Cancel_->load(); }

    // Writes `text` to a new file in the staging folder of `target`'s
    // folder (made when missing) and returns that folder; nothing is in
    // place yet. Raises TImportError (Write) naming `target`.
    const std::string& Stage(const std::string& target, std::string_view text);

    // Every staged file on the disk, then each renamed over its target in
    // the order staged, `placed` called after each; the folders' entries are
    // then made durable. A rename that fails raises TImportError (Write)
    // with the targets already in place.
    void PutInPlace(const std::function<void(std::size_t index)>& placed);

    std::size_t StagedCount() const { return Staged_.size(); }

private:
    struct TStaged {
        std::string Staged; // in the staging folder; empty once in place
        std::string Target;
    };
    struct TStagingFolder {
        std::string Folder; // the folder it stages files for
        std::string Path;
        int Fd = -1; // held locked while the writer lives
    };
    struct TFileSystem {
        unsigned long Device = 0;
        int Fd = -1;
    };

    void MakeFolders(const std::string& path, const std::string& shownPath);
    const TStagingFolder& StagingFolder(const std::string& folder, const std::string& shownPath);
    void HoldFileSystem(int folderFd);
    void FlushStaged();
    void SyncEntries();

    const std::atomic<bool>* Cancel_;
    std::string Archive_;
    int ArchiveFd_ = -1;
    std::vector<TStaged> Staged_;
    std::vector<TStagingFolder> StagingFolders_;
    std::vector<std::string> Created_;
    std::vector<TFileSystem> FileSystems_;
    bool FlushEach_ = false; // a file system could not be held open
};

// The prefix of a staging folder's name.
inline constexpr std::string_view kStagingPrefix = ".previsions-import-";

// "folder/name", with one "/" between.
std::string JoinPath(const std::string& folder, std::string_view name);
