/*
 * Reads a month archive from its folder and reduces its bilan to a few figures kept in a cache
 * file. LoadArchiveContent gathers the months, the station, the analogues and the complements,
 * keeping each reader's TProgramError as a text. DigestOfArchive hashes the state of the archive's
 * files through ArchiveSignature, returns the digest on disk when it bears that signature, and
 * otherwise scores the last years and writes the result. The time in ReadFrom ties the two halves:
 * a file changed since then yields no signature, so figures of the old content are not filed under
 * the new files.
 */
#include "ui/ArchiveContent.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <QByteArray>
#include <QCryptographicHash>
#include <QSaveFile>

#include "bilan/ArchiveBilan.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "qt/QtText.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDigestFile = "bilan-resume.txt";
// The first line of a digest file: a digest of another version (one without
// the default method) is computed again.
constexpr const char* kDigestVersion = "resume 2";

// What a file is now: its size and its last change, enough to see that an
// import rewrote it.
bool AddFileState(QCryptographicHash& hash, const fs::path& file, fs::file_time_type readFrom) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    const auto time = fs::last_write_time(file, error);
    // A file changed at or after the start of the reading may differ from what was read, so it
    // gets no state. An equal time counts as changed too, since file times can be coarse.
    if (!error && time >= readFrom)
        return false;
    // The tab and the newline keep the parts apart: without them, size 12 with time 3 and size 1
    // with time 23 would hash alike.
    const std::string line = file.generic_string() + '\t' + (error ? "-" : std::to_string(size)) + '\t' +
                             std::to_string(time.time_since_epoch().count()) + '\n';
    hash.addData(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    return true;
}

} // namespace

// SHA-256 of the path, size and time of each file present, in a fixed order. Absent files add
// nothing, so a file that appears or goes changes the result. Paths are hashed as spelled. Gives
// nothing when a file has changed since ReadFrom.
std::optional<std::string> ArchiveSignature(const TArchiveContent& content) {
    const fs::path& folder = content.Folder;
    const TMonthArchive& months = content.Months;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string_view name : {kArchiveStationFile, kArchiveComplementsFile}) {
        const fs::path file = folder / std::string(name);
        std::error_code error;
        if (fs::exists(file, error) && !AddFileState(hash, file, content.ReadFrom))
            return std::nullopt;
    }
    // The disk is asked for all twelve names of each year, rather than the list of months read, so
    // that a file that failed to read counts as well and its repair changes the signature.
    for (const TArchiveYear& year : months.Years)
        for (std::int32_t month = 1; month <= 12; ++month) {
            const fs::path file = year.Folder / std::string(MonthFileName(month));
            std::error_code error;
            if (fs::exists(file, error) && !AddFileState(hash, file, content.ReadFrom))
                return std::nullopt;
        }
    return hash.result().toHex().toStdString();
}

namespace {

// The parts must hold no white space: the digest file separates key and value by a space, and
// ReadBilanDigest reads them back word by word.
std::string DigestKey(const std::string& method, const std::string& variable, const std::string& score) {
    return method + "/" + variable + "/" + score;
}

} // namespace

TArchiveContent LoadArchiveContent(const fs::path& folder) {
    TArchiveContent content;
    content.Folder = folder;
    // Taken before the first file is opened: a change made during the reading is then later than
    // it, and ArchiveSignature refuses the file.
    content.ReadFrom = fs::file_time_type::clock::now();
    try {
        content.Months = LoadMonthArchive({folder});
    } catch (const TProgramError& error) {
        // Without months there is nothing to go on with. The failures further down only leave
        // their own part empty.
        content.FolderError = error.what();
        return content;
    }
    try {
        content.Station = ReadArchiveStation(folder);
    } catch (const TProgramError& error) {
        content.StationError = error.what();
    }
    content.Analogues = AnalogueArchiveOf(content.Months);
    // The air pressure, which the forecasts read where the archive has it;
    // a complements.csv that cannot be read is named, and they do without.
    try {
        content.Complements = ReadComplements(folder);
        content.Analogues.Days = WithComplements(content.Analogues.Days, content.Complements);
    } catch (const TProgramError& error) {
        // If joining the complements to the days fails once they are read, they are dropped, so
        // that Complements does not hold a pressure the days went without.
        content.Complements.clear();
        content.ComplementsError = error.what();
    }
    return content;
}

std::optional<double> TBilanDigest::Value(const std::string& method, const std::string& variable,
                                          const std::string& score) const {
    const auto found = Values.find(DigestKey(method, variable, score));
    return found == Values.end() ? std::nullopt : std::optional(found->second);
}

// A missing file, another version, another signature or a malformed head all give nothing, which
// the caller takes as a digest to compute.
std::optional<TBilanDigest> ReadBilanDigest(const fs::path& folder, const std::string& signature) {
    std::ifstream in(folder / std::string(kArchiveCacheFolder) / kDigestFile);
    std::string version;
    if (!std::getline(in, version) || version != kDigestVersion)
        return std::nullopt;
    std::string word;
    TBilanDigest digest;
    if (!(in >> word >> digest.Signature) || word != "signature" || digest.Signature != signature)
        return std::nullopt;
    if (!(in >> word >> digest.FirstYear >> digest.LastYear) || word != "annees")
        return std::nullopt;
    std::string key;
    double value = 0.0;
    while (in >> key >> value)
        digest.Values[key] = value;
    // The loop also stops at a value that is no number; stopping short of the end of the file
    // discards the whole digest.
    if (!in.eof())
        return std::nullopt;
    return digest;
}

// A failure is passed over in silence: the digest can be computed again from the archive.
void WriteBilanDigest(const fs::path& folder, const TBilanDigest& digest) {
    std::error_code error;
    const fs::path cache = folder / std::string(kArchiveCacheFolder);
    fs::create_directories(cache, error);
    if (error)
        return;
    std::ostringstream text;
    text << kDigestVersion << "\nsignature " << digest.Signature << "\nannees " << digest.FirstYear << ' '
         << digest.LastYear << '\n';
    for (const auto& [key, value] : digest.Values) {
        char number[32];
        // Seventeen significant digits read back as the same double: 0.1 is written
        // 0.10000000000000001. The longest form, such as -1.2345678901234567e-308, takes 24
        // characters of the 32.
        std::snprintf(number, sizeof number, "%.17g", value);
        text << key << ' ' << number << '\n';
    }
    // Written whole or not at all, so that a reader never takes half a digest.
    QSaveFile file(FromUtf8((cache / kDigestFile).string()));
    const std::string bytes = text.str();
    // Without commit, QSaveFile drops its temporary file and an earlier digest stays as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes.data(), static_cast<qint64>(bytes.size())) >= 0)
        file.commit();
}

TBilanSettings BilanSettingsOf(const std::shared_ptr<const TArchiveContent>& content) {
    TBilanSettings settings;
    settings.Complements = content->Complements;
    // Points at the days inside the content while sharing ownership of all of it: the days are not
    // copied, and they live as long as the settings do.
    settings.Days = std::shared_ptr<const TDayArchive>(content, &content->Analogues.Days);
    return settings;
}

TBilanDigest DigestOfArchive(const std::shared_ptr<const TArchiveContent>& shared, const std::atomic<bool>* cancel,
                             const TDigestWatch& watch) {
    const TArchiveContent& content = *shared;
    const std::optional<std::string> signature = ArchiveSignature(content);
    // A kept digest is returned at once, without calling either function of watch.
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
            // 0 stands for no year met yet. Years without a number are passed over, and if none
            // has one the settings keep their own span.
            first = first == 0 ? *year.Year : std::min(first, *year.Year);
            last = std::max(last, *year.Year);
        }
    if (last > 0) {
        settings.SomeYears = true;
        // Both ends count, hence the + 1: if kDigestYears were 10, an archive of 1990 to 2020
        // would be scored from 2011, and one of 2015 to 2020 from 2015.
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
                // A score without a value is left out, and TBilanDigest::Value then finds nothing
                // for it.
                if (row && row->Value)
                    digest.Values[DigestKey(scores.MethodNames[method], std::string(VariableName(variable)), score)] =
                        *row->Value;
            }
        return digest;
    };
    // A first pass without the learned methods gives the watcher figures before the fits. It is
    // not written to disk, where it would pass for the full digest.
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
    const TBilanDigest digest = digestOf(BilanOfArchive(content.Months, {content.Folder}, settings));
    // Filed under the signature taken before the scoring: if a file changed meanwhile, the next
    // reading computes another signature and does not take this digest.
    if (signature)
        WriteBilanDigest(content.Folder, digest);
    return digest;
}
