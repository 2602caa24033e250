#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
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
//
// An archive may come from anyone (a tarball unpacked): every name in it is
// reached from the archive folder's own descriptor (openat and its kin),
// and a symbolic link where the writer would make, write, rename or delete
// is never followed: a link named like a staging folder is left alone, a
// year folder that is a link is refused. Staging names are drawn at random
// and made with O_EXCL, so that no name planted in advance is used.
class TStagedWriter {
public:
    // Makes `archive` (and the folders above it) when missing, waits for
    // the archive's lock, then removes the staging folders of killed imports
    // in the archive and in its year folders. `cancel`, when set while the
    // lock is awaited, stops the wait (Cancelled() is then true). Raises
    // TImportError (Write) when the folder cannot be made or locked.
    TStagedWriter(const std::string& archive, const std::atomic<bool>* cancel);
    // Removes what is staged and not in place, puts back what was set aside
    // when the renames did not all happen, and removes the folders this
    // writer made when they hold nothing.
    ~TStagedWriter();
    TStagedWriter(const TStagedWriter&) = delete;
    TStagedWriter& operator=(const TStagedWriter&) = delete;

    bool Cancelled() const { return Cancel_ != nullptr && Cancel_->load(); }

    // The archive folder, open and locked.
    int ArchiveFd() const { return ArchiveFd_; }

    // The folder `folder` of the archive ("" for the archive itself, "2025"
    // for a year folder), open without following a link; -1 when it does
    // not exist. Raises TImportError (Write) naming `shownPath` for a link
    // or anything else that is not a folder.
    int FolderFd(const std::string& folder, const std::string& shownPath);

    // Writes `text` to a new file named `name` in the staging folder of the
    // archive's folder `folder` (made when missing) and returns the staging
    // folder's path; nothing is in place yet. Raises TImportError (Write)
    // naming `shownPath`.
    const std::string& Stage(const std::string& folder, const std::string& name, std::string_view text,
                             const std::string& shownPath);

    // The file `name` of the archive's folder `folder` is removed with the
    // renames: set aside into the staging folder just before them, deleted
    // once all are done, put back if they are not.
    void RemoveWithRenames(const std::string& folder, const std::string& name, const std::string& shownPath);

    // Every staged file on the disk, then the files to remove set aside,
    // then each staged file renamed over its target in the order staged,
    // `placed` called after each; the folders' entries are then made
    // durable and what was set aside deleted. A rename that fails raises
    // TImportError (Write) with the targets already in place.
    void PutInPlace(const std::function<void(std::size_t index)>& placed);

    std::size_t StagedCount() const { return Staged_.size(); }

private:
    struct TFolder {
        std::string Name; // "" for the archive
        int Fd = -1;
    };
    struct TStagingFolder {
        std::string Folder; // the archive's folder it stages files for
        std::string Name;   // its own name in that folder
        std::string Path;
        int Fd = -1; // held locked while the writer lives
        int FolderFd = -1;
    };
    struct TStaged {
        const TStagingFolder* Staging = nullptr;
        std::string Name;
        std::string Shown;
        bool InPlace = false;
    };
    struct TAside {
        const TStagingFolder* Staging = nullptr;
        std::string Name;
        std::string Shown;
        bool SetAside = false;
    };
    struct TFileSystem {
        unsigned long Device = 0;
        int Fd = -1;
    };

    void MakeArchiveFolders(const std::string& path);
    const TStagingFolder& StagingFolder(const std::string& folder, const std::string& shownPath);
    void HoldFileSystem(int folderFd);
    void FlushStaged();
    void SyncEntries();

    const std::atomic<bool>* Cancel_;
    std::string Archive_;
    int ArchiveFd_ = -1;
    std::vector<TFolder> Folders_;
    std::vector<TStaged> Staged_;
    std::vector<TAside> Aside_;
    std::deque<TStagingFolder> StagingFolders_; // never moved: the staged files point at theirs
    std::vector<std::string> CreatedAbove_;     // the archive and the folders above it, made by this writer
    std::vector<std::string> CreatedFolders_;   // year folders made by this writer
    std::vector<TFileSystem> FileSystems_;
    bool FlushEach_ = false; // a file system could not be held open
    bool Done_ = false;      // every rename happened
};

// The prefix of a staging folder's name.
inline constexpr std::string_view kStagingPrefix = ".previsions-import-";

// "folder/name", with one "/" between.
std::string JoinPath(const std::string& folder, std::string_view name);

// The names in the folder open as `folderFd`, without "." and "..".
std::vector<std::string> FolderEntries(int folderFd);
