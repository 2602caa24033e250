#include "archive/BilanDigest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <system_error>

#include "data/CacheFolder.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/FormatReal.h"
#include "data/WordHash.h"

namespace fs = std::filesystem;

namespace {

// The first line of a digest file: a digest of another version (one without
// the default method) is computed again.
constexpr const char* kDigestVersion = "resume 2";
// A digest holds some forty lines: anything longer is no digest.
constexpr std::size_t kDigestMaxBytes = 64 << 10;

// What a file is now: its size and its last change, enough to see that an
// import rewrote it.
bool AddFileState(TTextHash& hash, const fs::path& file, fs::file_time_type readFrom) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    const auto time = fs::last_write_time(file, error);
    if (!error && time >= readFrom)
        return false;
    hash.Add(file.generic_string() + '\t' + (error ? "-" : std::to_string(size)) + '\t' +
             std::to_string(time.time_since_epoch().count()) + '\n');
    return true;
}

std::string DigestKey(const std::string& method, const std::string& variable, const std::string& score) {
    return method + "/" + variable + "/" + score;
}

// A value the bilan gives for this key: a share of hits within 0..1, a mean
// error of at least 0 and of a plausible size.
bool IsDigestValue(const std::string& key, double value) {
    const std::size_t slash = key.rfind('/');
    if (slash == std::string::npos || slash == 0 || key.find('/') == slash || !std::isfinite(value) || value < 0.0)
        return false;
    const std::string_view score = std::string_view(key).substr(slash + 1);
    return score == "pc" ? value <= 1.0 : value <= 1000.0;
}

} // namespace

std::optional<std::string> ArchiveSignature(const TArchiveContent& content) {
    const fs::path& folder = content.Folder;
    const TMonthArchive& months = content.Months;
    TTextHash hash;
    for (const std::string_view name : {kArchiveStationFile, kArchiveComplementsFile}) {
        const fs::path file = folder / std::string(name);
        std::error_code error;
        if (fs::exists(file, error) && !AddFileState(hash, file, content.ReadFrom))
            return std::nullopt;
    }
    for (const TArchiveYear& year : months.Years)
        for (std::int32_t month = 1; month <= 12; ++month) {
            const fs::path file = year.Folder / std::string(MonthFileName(month));
            std::error_code error;
            if (fs::exists(file, error) && !AddFileState(hash, file, content.ReadFrom))
                return std::nullopt;
        }
    return hash.Hex();
}

std::optional<double> TBilanDigest::Value(const std::string& method, const std::string& variable,
                                          const std::string& score) const {
    const auto found = Values.find(DigestKey(method, variable, score));
    return found == Values.end() ? std::nullopt : std::optional(found->second);
}

std::string BilanDigestText(const TBilanDigest& digest) {
    std::ostringstream text;
    text << kDigestVersion << "\nsignature " << digest.Signature << "\nannees " << digest.FirstYear << ' '
         << digest.LastYear << '\n';
    for (const auto& [key, value] : digest.Values) {
        text << key << ' ' << FileExact(value) << '\n';
    }
    return text.str();
}

std::optional<TBilanDigest> ParseBilanDigest(std::string_view text, const std::string& signature) {
    std::istringstream in{std::string(text)};
    std::string version;
    if (!std::getline(in, version) || version != kDigestVersion)
        return std::nullopt;
    std::string word;
    TBilanDigest digest;
    if (!(in >> word >> digest.Signature) || word != "signature" || digest.Signature != signature)
        return std::nullopt;
    if (!(in >> word >> digest.FirstYear >> digest.LastYear) || word != "annees")
        return std::nullopt;
    // No years (an archive of undated folders), or years of the calendar.
    if (!(digest.FirstYear == 0 && digest.LastYear == 0) &&
        !(digest.FirstYear >= 1 && digest.FirstYear <= digest.LastYear && digest.LastYear <= 9999))
        return std::nullopt;
    std::string key;
    double value = 0.0;
    while (in >> key >> value) {
        if (!IsDigestValue(key, value))
            return std::nullopt;
        digest.Values[key] = value;
    }
    if (!in.eof())
        return std::nullopt;
    return digest;
}

std::optional<TBilanDigest> ReadBilanDigest(const fs::path& folder, const std::string& signature) {
    const std::optional<std::string> text = ReadCacheFile(folder, kBilanDigestFile, kDigestMaxBytes);
    return text ? ParseBilanDigest(*text, signature) : std::nullopt;
}

void WriteBilanDigest(const fs::path& folder, const TBilanDigest& digest) {
    if (const std::optional<TCacheFolder> cache = TCacheFolder::Open(folder, true))
        cache->Replace(kBilanDigestFile, BilanDigestText(digest));
}

TBilanSettings BilanSettingsOf(const std::shared_ptr<const TArchiveContent>& content) {
    TBilanSettings settings;
    settings.Complements = content->Complements;
    settings.Days = std::shared_ptr<const TDayArchive>(content, &content->Analogues.Days);
    return settings;
}

TBilanDigest DigestOfArchive(const std::shared_ptr<const TArchiveContent>& shared, const std::atomic<bool>* cancel,
                             const TDigestWatch& watch) {
    const TArchiveContent& content = *shared;
    const std::optional<std::string> signature = ArchiveSignature(content);
    if (signature)
        if (std::optional<TBilanDigest> kept = ReadBilanDigest(content.Folder, *signature))
            return *kept;
    TBilanSettings settings = BilanSettingsOf(shared);
    settings.Cancel = cancel;
    // The archive's last years are scored, every earlier day being their
    // history.
    std::int32_t first = 0, last = 0;
    for (const TArchiveYear& year : content.Months.Years)
        if (year.Year) {
            first = first == 0 ? *year.Year : std::min(first, *year.Year);
            last = std::max(last, *year.Year);
        }
    if (last > 0) {
        settings.SomeYears = true;
        settings.FirstYear = std::max(first, last - kDigestYears + 1);
        settings.LastYear = last;
    }
    const auto digestOf = [&](const TArchiveBilan& bilan) {
        TBilanDigest digest;
        digest.Signature = signature.value_or("");
        if (last > 0) {
            digest.FirstYear = settings.FirstYear;
            digest.LastYear = settings.LastYear;
        }
        const TScoreTable& scores = bilan.Scores;
        for (std::size_t method = 0; method < scores.MethodNames.size(); ++method)
            for (TVariable variable : kVariables) {
                const std::string score = IsCode(variable) ? "pc" : "mae";
                const TScoreRow* row = scores.Find(0, variable, method, score);
                if (row && row->Value)
                    digest.Values[DigestKey(scores.MethodNames[method], std::string(VariableName(variable)), score)] =
                        *row->Value;
            }
        return digest;
    };
    if (watch.WithoutLearned) {
        settings.LearnedMethods = false;
        watch.WithoutLearned(digestOf(BilanOfArchive(content.Months, {content.Folder}, settings)));
        settings.LearnedMethods = true;
    }
    // The learned method's fits, one a year scored, run one at a time: side
    // by side on every core they held 250 MB on a century of days, one alone
    // what the window's first forecast holds, and the figures are the same.
    settings.FitThreads = 1;
    settings.FitProgress = watch.FitProgress;
    TBilanDigest digest = digestOf(BilanOfArchive(content.Months, {content.Folder}, settings));
    if (signature) {
        // A digest the cache refuses (a link in its place) is only not kept,
        // and says why.
        try {
            WriteBilanDigest(content.Folder, digest);
        } catch (const TProgramError& error) {
            digest.CacheFault = error.what();
        }
    }
    return digest;
}
