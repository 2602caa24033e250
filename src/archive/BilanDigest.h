#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/ArchiveContent.h"
#include "bilan/ArchiveBilan.h"

// What the forecast's panel says the methods are worth at this station: some
// scores of the bilan of the archive's last years, by
// "method/variable/score" ("analogs/direction/pc"), kept in the archive's
// cache (DOSSIER/.cache/bilan-resume.txt).
struct TBilanDigest {
    std::string Signature;
    std::int32_t FirstYear = 0;
    std::int32_t LastYear = 0;
    std::map<std::string, double> Values;
    // Why DigestOfArchive could not keep it in the cache, when the cache
    // refused it (a link in its place); never written in the file.
    std::string CacheFault;

    std::optional<double> Value(const std::string& method, const std::string& variable, const std::string& score) const;
};

inline constexpr std::string_view kBilanDigestFile = "bilan-resume.txt";

// What the archive is now: changes whenever a month file or station.txt
// does, the key of what the archive's cache keeps. None when a file changed
// since the content was read: the content is then no longer the archive.
std::optional<std::string> ArchiveSignature(const TArchiveContent& content);

// The text of a digest file, and back: nothing for a text of another
// version or signature, or with a value no bilan gives.
std::string BilanDigestText(const TBilanDigest& digest);
std::optional<TBilanDigest> ParseBilanDigest(std::string_view text, const std::string& signature);

// The digest kept in the archive's cache for this signature, if any: one
// that cannot be read (a link, a FIFO, a damaged file) is none.
std::optional<TBilanDigest> ReadBilanDigest(const std::filesystem::path& folder, const std::string& signature);
// Keeps the digest in the archive's cache; a folder that cannot be written
// (read-only archive) is no error: the digest is only computed again. Raises
// TProgramError, naming it, where a link (or anything but a file) is in the
// digest's place or the cache's: it is never written through.
void WriteBilanDigest(const std::filesystem::path& folder, const TBilanDigest& digest);

// How many of the archive's last years the digest scores.
inline constexpr std::int32_t kDigestYears = 10;

// What the caller of DigestOfArchive is told on the way, from its thread.
struct TDigestWatch {
    // The digest without the learned method and the default, which takes
    // seconds where their fits take minutes on a century of days: called
    // before those fits, when the digest is not in the cache.
    std::function<void(const TBilanDigest&)> WithoutLearned;
    // Called after each of the learned method's fits: years fitted, years
    // in all.
    std::function<void(std::size_t done, std::size_t total)> FitProgress;
};

// The digest of the bilan of the archive's last years (program,
// persistence, climatology, analogues, the learned method and the default):
// the one its cache keeps for the archive as it is, else computed now (one
// fit of the learned method a year scored, a minute or more on a century of
// days) and kept (silently not where the cache refuses it). Raises
// TBilanCancelled when `cancel` is set, TProgramError when the bilan fails.
TBilanDigest DigestOfArchive(const std::shared_ptr<const TArchiveContent>& content, const std::atomic<bool>* cancel,
                             const TDigestWatch& watch = {});

// The bilan's settings for this archive: its complements, and its days as
// they are already read, so that a bilan makes no copy of them.
TBilanSettings BilanSettingsOf(const std::shared_ptr<const TArchiveContent>& content);
