#include "import/Import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ArchiveStation.h"
#include "data/CodeTables.h"
#include "data/Complements.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "import/MeteoFranceReader.h"
#include "import/StagedWriter.h"
#include "import/StationInputs.h"

namespace {

// A month file read back with the program's own loader must give what was
// written, or the writer and the loader disagree on the format.
void CheckReadBack(const TMonthPlan& month, const std::string& stagingFolder, const std::string& shownPath) {
    TProgramState state;
    state.CurrentMonth = month.Month;
    const auto mismatch = [&](const std::string& what) {
        throw TImportError(TImportError::TKind::ReadBack, QuotedName(shownPath) +
                                                              " : relu par le chargeur de fichiers de mois, " + what +
                                                              " ; rien n'a été mis en place");
    };
    try {
        LoadMonthFile(state, stagingFolder);
    } catch (const TProgramError& error) {
        mismatch(std::string("erreur « ") + error.what() + " »");
    }
    const TMonthTable& table = state.MonthTable;
    int count = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        count += table.DirCode[slot] != 0 ? 1 : 0;
    if (count != static_cast<int>(month.Records.size()))
        mismatch(std::to_string(count) + " enregistrements au lieu de " + std::to_string(month.Records.size()));
    for (int slot = 1; slot <= count; ++slot) {
        const TMonthRecord& r = month.Records[static_cast<std::size_t>(slot - 1)];
        const bool same = table.Day[slot] == r.Day && table.Aux1[slot] == r.Aux1 && table.Aux2[slot] == r.Aux2 &&
                          table.Aux3[slot] == r.Aux3 && table.Aux4[slot] == r.Aux4 / 10.0 &&
                          table.TempMax[slot] == r.TempMax / 10.0 && table.TempMin[slot] == r.TempMin / 10.0 &&
                          table.Rain[slot] == r.Rain / 10.0 && table.DirCode[slot] == r.Direction &&
                          table.SpeedCode[slot] == r.Speed && table.SkyCode[slot] == r.Sky;
        if (!same)
            mismatch("l'enregistrement " + std::to_string(slot) + " diffère de ce qui a été écrit");
    }
}

// A year folder's name: four digits, as every reader of an archive takes
// a year.
std::string YearFolder(const std::string& outFolder, std::int32_t year) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", static_cast<int>(year));
    return JoinPath(outFolder, name);
}

std::string TargetPath(const std::string& outFolder, const TMonthPlan& month) {
    return JoinPath(YearFolder(outFolder, month.Year), MonthFileName(month.Month));
}

std::string MonthName(std::int32_t year, std::int32_t month) {
    return std::string(MenuCaption<TMonthNames>(month)) + " " + std::to_string(year);
}

std::string DateText(const TStationDay& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(day.Day), static_cast<int>(day.Month),
                  static_cast<int>(day.Year));
    return text;
}

// AAAA-MM-JJ, as station.txt writes its dates.
std::string IsoDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day));
    return text;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return IsoDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string Count(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string StationText(std::int32_t number, const std::string& source) {
    return "station " + StationNumberText(number, source) + (source.empty() ? "" : " (" + source + ")");
}

// What the archive holds where a month of the plan goes.
enum class TTargetState { Absent, Same, Grown, Differs, NotAFile };

// The file at `path` compared with `text`, read no further than one byte
// past the text's length: a longer file differs whatever it holds.
TTargetState TargetState(const std::string& path, std::string_view text) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? TTargetState::Absent : TTargetState::Differs;
    if (!S_ISREG(info.st_mode))
        return TTargetState::NotAFile;
    if (static_cast<std::size_t>(info.st_size) > text.size())
        return TTargetState::Differs;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return TTargetState::Differs; // it cannot be compared: only --force replaces it
    std::string bytes(text.size() + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count < 0)
                got = bytes.size(); // unreadable: differs
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    ::close(fd);
    if (got > text.size() || text.compare(0, got, bytes.data(), got) != 0)
        return TTargetState::Differs;
    return got == text.size() ? TTargetState::Same : TTargetState::Grown;
}

struct TPlannedFile {
    const TMonthPlan* Month = nullptr;
    std::string Target;
    std::string Text;
    TTargetState State = TTargetState::Absent;
};

// The archive's station.txt after this import: the new station, its period
// joined to the one before when the archive was already this station's (or
// when Force makes it so), and the months left out that have no month file.
TArchiveStation NextStation(const std::optional<TArchiveStation>& before, const TStationInputs& inputs,
                            const TImportPlan& plan, const std::string& outFolder) {
    TArchiveStation station;
    station.Number = inputs.Record.Station;
    station.Name = inputs.Record.Name;
    station.Source = inputs.Source;
    for (const std::string& file : inputs.Files) {
        const std::size_t slash = file.find_last_of('/');
        if (!station.File.empty())
            station.File += ", ";
        station.File.append(file, slash == std::string::npos ? 0 : slash + 1);
    }
    station.ImportedOn = Today();
    station.Latitude = inputs.Record.Latitude;
    station.Longitude = inputs.Record.Longitude;
    station.Altitude = inputs.Record.Altitude;
    station.Conventions = inputs.Conventions;
    if (!plan.Months.empty()) {
        const TMonthPlan& first = plan.Months.front();
        const TMonthPlan& last = plan.Months.back();
        station.FirstDay = IsoDate(first.Year, first.Month, first.Records.front().Day);
        station.LastDay = IsoDate(last.Year, last.Month, last.Records.back().Day);
    }
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> leftOut;
    if (before) {
        if (!before->FirstDay.empty() && (station.FirstDay.empty() || before->FirstDay < station.FirstDay))
            station.FirstDay = before->FirstDay;
        if (before->LastDay > station.LastDay)
            station.LastDay = before->LastDay;
        // The runs read month by month: years are four digits, so that
        // whatever station.txt says, they hold fewer than 120,000 months.
        for (const TArchiveLeftOut& run : before->LeftOut)
            for (std::int32_t key = run.FirstKey(); key <= run.LastKey(); ++key)
                leftOut[{key / 12, key % 12 + 1}] = run.Reason;
    }
    for (const TMonthLeftOut& month : plan.LeftOut)
        leftOut[{month.Year, month.Month}] = month.Reason;
    for (const TMonthPlan& month : plan.Months)
        leftOut.erase({month.Year, month.Month});
    std::vector<TMonthLeftOut> months;
    for (const auto& [key, reason] : leftOut) {
        struct stat info {};
        const std::string path = JoinPath(YearFolder(outFolder, key.first), MonthFileName(key.second));
        if (::lstat(path.c_str(), &info) != 0)
            months.push_back({key.first, key.second, reason});
    }
    for (TLeftOutRun& run : LeftOutRuns(months)) {
        const bool one = run.Year == run.LastYear && run.Month == run.LastMonth;
        station.LeftOut.push_back(
            {run.Year, run.Month, std::move(run.Reason), one ? 0 : run.LastYear, one ? 0 : run.LastMonth});
    }
    return station;
}

// The pressures KNMI and ECA&D give that can be one: 800 to 1100 hPa, in
// tenths; anything else counts as not measured, as the month files' values
// out of their ranges do.
constexpr std::int32_t kLowestPressure = 8000;
constexpr std::int32_t kHighestPressure = 11000;

// complements.csv after this import: the air pressure of every day of the
// months imported, beside the days that an earlier import kept for other
// months. None when the record gives no pressure at all, so that the file
// of an earlier import stays as it is.
std::vector<TComplementDay> NextComplements(const TStationRecord& record, const TImportPlan& plan,
                                            const std::string& outFolder, std::size_t& pressureDays) {
    pressureDays = 0;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::optional<double>> days;
    std::size_t month = 0;
    for (const TStationDay& day : record.Days) {
        while (month < plan.Months.size() &&
               std::pair(plan.Months[month].Year, plan.Months[month].Month) < std::pair(day.Year, day.Month))
            ++month;
        if (month == plan.Months.size())
            break;
        if (plan.Months[month].Year != day.Year || plan.Months[month].Month != day.Month)
            continue;
        std::optional<double> pressure;
        const std::int32_t tenths = day.Value(TStationColumn::Pg);
        if (day.Has(TStationColumn::Pg) && tenths >= kLowestPressure && tenths <= kHighestPressure) {
            pressure = tenths / 10.0;
            ++pressureDays;
        }
        days[{day.Year, day.Month, day.Day}] = pressure;
    }
    if (pressureDays == 0)
        return {};
    try {
        for (const TComplementDay& day : ReadComplements(outFolder))
            days.try_emplace({day.Year, day.Month, day.Day}, day.Pressure);
    } catch (const TProgramError&) {
        // A file that does not read is the import's own to remake.
    }
    std::vector<TComplementDay> complements;
    complements.reserve(days.size());
    for (const auto& [date, pressure] : days)
        complements.push_back({std::get<0>(date), std::get<1>(date), std::get<2>(date), pressure});
    return complements;
}

void ThrowIfCancelled(const TStagedWriter& writer) {
    if (writer.Cancelled())
        throw TImportError(TImportError::TKind::Cancelled, "importation annulée : rien n'a été écrit ni remplacé");
}

} // namespace

TImportSummary ImportStationRecords(const std::vector<std::string>& inputs, const std::string& outFolder,
                                    const TImportOptions& options) {
    const TStationInputs read = ReadStationInputs(inputs, options);
    const TStationRecord& record = read.Record;
    const TImportPlan plan = PlanImport(record, options);

    TImportSummary summary;
    for (const std::string& file : inputs)
        summary.StationFile += (summary.StationFile.empty() ? "" : ", ") + file;
    summary.Source = read.Source;
    summary.Station = record.Station;
    summary.StationName = record.Name;
    summary.DayCount = record.Days.size();
    if (!record.Days.empty()) {
        summary.FirstDay = record.Days.front();
        summary.LastDay = record.Days.back();
    }
    summary.OutFolder = outFolder;
    summary.LeftOut = plan.LeftOut;
    if (!plan.Months.empty())
        summary.FirstWritten = std::pair(plan.Months.front().Year, plan.Months.front().Month);
    if (read.Source != "KNMI") {
        summary.FilesRead = read.Files.size();
        summary.Elements = read.Elements;
        summary.Suspect = read.Suspect;
        summary.OutOfRange = read.OutOfRange;
        summary.Notes = read.Notes;
    }
    if (options.Cancel != nullptr && options.Cancel->load())
        throw TImportError(TImportError::TKind::Cancelled, "importation annulée : rien n'a été écrit ni remplacé");
    if (plan.Months.empty())
        return summary; // no month file to hold: the archive is not touched

    // From here on the archive is locked: what it holds is compared and
    // replaced by this import alone.
    TStagedWriter writer(outFolder, options.Cancel);
    ThrowIfCancelled(writer);

    std::optional<TArchiveStation> before;
    try {
        before = ReadArchiveStation(outFolder);
    } catch (const TProgramError& error) {
        if (!options.Force)
            throw TImportError(TImportError::TKind::OtherStation, std::string(error.what()) + " : rien n'a été écrit");
    }
    if (before && !options.Force && (before->Number != record.Station || before->Source != read.Source))
        throw TImportError(TImportError::TKind::OtherStation,
                           QuotedName(outFolder) + " tient les mois de la " +
                               StationText(before->Number, before->Source) + ", et " + QuotedName(summary.StationFile) +
                               " est de la " + StationText(record.Station, read.Source) + " : rien n'a été écrit");

    std::vector<TPlannedFile> files;
    files.reserve(plan.Months.size());
    std::vector<std::string> differing;
    for (const TMonthPlan& month : plan.Months) {
        TPlannedFile file{&month, TargetPath(outFolder, month), MonthFileText(month.Records)};
        file.State = TargetState(file.Target, file.Text);
        if (file.State == TTargetState::NotAFile)
            throw TImportError(TImportError::TKind::Write,
                               QuotedName(file.Target) + " n'est pas un fichier ordinaire : rien n'a été écrit");
        if (file.State == TTargetState::Differs)
            differing.push_back(file.Target);
        files.push_back(std::move(file));
    }
    if (!differing.empty() && !options.Force) {
        std::string message = QuotedName(differing.front()) + " existe déjà et diffère";
        if (differing.size() > 1)
            message += ", comme " + Count(differing.size() - 1, "autre fichier", "autres fichiers") + " à écrire";
        throw TImportError(TImportError::TKind::Existing, message + " : rien n'a été écrit", {}, differing);
    }

    const std::size_t total = files.size() + 1;
    std::size_t done = 0;
    const auto progress = [&] {
        ++done;
        if (options.Progress)
            options.Progress(done, total);
    };
    std::vector<const TPlannedFile*> staged;
    for (const TPlannedFile& file : files) {
        ThrowIfCancelled(writer);
        if (file.State == TTargetState::Same) {
            summary.UpToDate.push_back({file.Month->Year, file.Month->Month,
                                        static_cast<std::int32_t>(file.Month->Records.size()), file.Target});
            progress();
            continue;
        }
        const std::string& staging = writer.Stage(file.Target, file.Text);
        CheckReadBack(*file.Month, staging, file.Target);
        staged.push_back(&file);
        progress();
    }
    const std::vector<TComplementDay> complements = NextComplements(record, plan, outFolder, summary.PressureDays);
    if (!complements.empty()) {
        const std::string target = JoinPath(outFolder, kArchiveComplementsFile);
        const std::string text = ComplementsText(complements);
        if (TargetState(target, text) == TTargetState::NotAFile)
            throw TImportError(TImportError::TKind::Write,
                               QuotedName(target) + " n'est pas un fichier ordinaire : rien n'a été écrit");
        if (TargetState(target, text) != TTargetState::Same)
            writer.Stage(target, text);
    }
    const TArchiveStation station = NextStation(before, read, plan, outFolder);
    writer.Stage(JoinPath(outFolder, kArchiveStationFile), ArchiveStationText(station));
    ThrowIfCancelled(writer);

    // Every file is staged, checked and about to be on the disk: each now
    // takes its place in one rename, which leaves either the file before or
    // the new one. The renames are not cancelled: they take milliseconds,
    // and once begun, the archive is whole only when all are done.
    writer.PutInPlace([&](std::size_t index) {
        if (index >= staged.size())
            return; // station.txt
        const TPlannedFile& file = *staged[index];
        const TMonthPlan& month = *file.Month;
        const TWrittenMonth written{month.Year, month.Month, static_cast<std::int32_t>(month.Records.size()),
                                    file.Target};
        if (file.State == TTargetState::Absent)
            summary.Written.push_back(written);
        else if (file.State == TTargetState::Grown)
            summary.Updated.push_back(written);
        else
            summary.Replaced.push_back(written);
        for (const TMonthRecord& r : month.Records) {
            summary.CalmDays += r.Calm ? 1 : 0;
            summary.NoHumidityDays += r.Aux2 == kNoHumidity ? 1 : 0;
            summary.NoSunshineDays += r.Sun == kNoSunshine ? 1 : 0;
        }
    });
    progress();
    return summary;
}

std::vector<std::string> ImportSummaryLines(const TImportSummary& summary) {
    std::vector<std::string> lines;
    std::string head =
        QuotedName(summary.StationFile) + " : station " + StationNumberText(summary.Station, summary.Source);
    if (!summary.StationName.empty())
        head += " (" + summary.StationName + ")";
    head += ", " + Count(summary.DayCount, "jour", "jours");
    if (summary.FirstDay && summary.LastDay)
        head += ", du " + DateText(*summary.FirstDay) + " au " + DateText(*summary.LastDay);
    lines.push_back(head + ".");
    if (summary.FilesRead > 0) {
        std::string elements;
        for (const std::string& element : summary.Elements)
            elements += (elements.empty() ? "" : ", ") + element;
        lines.push_back(summary.Source + " : " + Count(summary.FilesRead, "fichier lu", "fichiers lus") + ", " +
                        (summary.Elements.size() == 1 ? "élément " : "éléments ") + elements + ".");
    }
    const auto perElement = [&](const std::vector<TElementCount>& counts, std::string_view what) {
        if (counts.empty())
            return;
        std::string line(what);
        for (const TElementCount& count : counts)
            line += (&count == &counts.front() ? " " : ", ") + count.Element + " " + Count(count.Days, "jour", "jours");
        lines.push_back(line + ".");
    };
    lines.insert(lines.end(), summary.Notes.begin(), summary.Notes.end());
    perElement(summary.Suspect, summary.Source == kMeteoFranceSource
                                    ? "Valeurs douteuses (qualité 2), comptées comme non mesurées :"
                                    : "Valeurs douteuses (qualité 1), comptées comme non mesurées :");
    perElement(summary.OutOfRange, "Valeurs hors limites, comptées comme non mesurées :");

    std::vector<const TWrittenMonth*> inArchive;
    for (const auto* list : {&summary.Written, &summary.Updated, &summary.Replaced, &summary.UpToDate})
        for (const TWrittenMonth& month : *list)
            inArchive.push_back(&month);
    if (inArchive.empty()) {
        if (summary.DayCount == 0)
            lines.push_back("Le fichier ne contient aucun jour : rien n'a été écrit.");
        else if (summary.LeftOut.empty())
            lines.push_back("Aucun mois du fichier dans les années demandées : rien n'a été écrit.");
        else
            lines.push_back("Aucun fichier de mois écrit.");
    } else {
        const auto [first, last] =
            std::minmax_element(inArchive.begin(), inArchive.end(),
                                [](const TWrittenMonth* a, const TWrittenMonth* b) { return a->Year < b->Year; });
        const std::int32_t firstYear = (*first)->Year;
        const std::int32_t lastYear = (*last)->Year;
        const std::string years = firstYear == lastYear
                                      ? std::to_string(firstYear)
                                      : "de " + std::to_string(firstYear) + " à " + std::to_string(lastYear);
        std::string line = summary.Written.empty()
                               ? std::string("Aucun fichier de mois écrit")
                               : Count(summary.Written.size(), "fichier de mois écrit", "fichiers de mois écrits");
        line += " dans " + QuotedName(summary.OutFolder) + " (" + years + ")";
        std::string others;
        const auto add = [&](std::size_t count, std::string_view one, std::string_view many) {
            if (count > 0)
                others += (others.empty() ? "" : ", ") + Count(count, one, many);
        };
        add(summary.Updated.size(), "mis à jour", "mis à jour");
        add(summary.Replaced.size(), "remplacé (--force)", "remplacés (--force)");
        add(summary.UpToDate.size(), "déjà à jour", "déjà à jour");
        lines.push_back(line + (others.empty() ? "" : " ; " + others) + ".");
    }
    if (summary.CalmDays > 0)
        lines.push_back(summary.Source == kMeteoFranceSource
                            ? Count(static_cast<std::size_t>(summary.CalmDays), "jour calme (DXY 0 ou FXY 0) a pris",
                                    "jours calmes (DXY 0 ou FXY 0) ont pris") +
                                  " la direction du jour venté le plus proche."
                            : Count(static_cast<std::size_t>(summary.CalmDays), "jour calme (DDVEC 0) a pris",
                                    "jours calmes (DDVEC 0) ont pris") +
                                  " la direction du jour venté le plus proche.");
    if (summary.PressureDays > 0)
        lines.push_back("Pression de l'air gardée pour " + Count(summary.PressureDays, "jour", "jours") + " dans " +
                        QuotedName(JoinPath(summary.OutFolder, kArchiveComplementsFile)) + ".");
    if (summary.NoHumidityDays > 0)
        lines.push_back(Count(summary.NoHumidityDays, "jour écrit", "jours écrits") +
                        " sans humidité mesurée (-1 dans les fichiers de mois).");
    if (summary.NoSunshineDays > 0)
        lines.push_back(Count(summary.NoSunshineDays, "jour écrit", "jours écrits") +
                        " sans ensoleillement mesuré (-1.0 dans les fichiers de mois).");
    if (summary.Source == kMeteoFranceSource && summary.FirstDay)
        lines.push_back("Pluie : le RR d'un jour (de 06 h UTC ce jour à 06 h UTC le lendemain) est écrit comme la "
                        "pluie du lendemain ; le premier jour du relevé, le " +
                        DateText(*summary.FirstDay) + ", n'a donc de pluie que si les fichiers tiennent la veille.");
    const std::vector<TLeftOutRun> runs = LeftOutRuns(summary.LeftOut);
    // The first month written after months of the record left out: why.
    if (summary.FirstWritten && !runs.empty() &&
        std::pair(runs.front().Year, runs.front().Month) < *summary.FirstWritten) {
        const TLeftOutRun& first = runs.front();
        const auto [year, month] = *summary.FirstWritten;
        const bool reaches = first.LastYear * 12 + first.LastMonth == year * 12 + month - 1;
        lines.push_back(
            "Premier mois écrit : " + MonthName(year, month) + ", et non " + MonthName(first.Year, first.Month) +
            " où commence le relevé" +
            (summary.FirstDay && (summary.FirstDay->Year != first.Year || summary.FirstDay->Month != first.Month)
                 ? " dans les années demandées"
                 : "") +
            " : " + (reaches ? first.Reason : "voir les mois non écrits ci-dessous") + ".");
    }
    if (!summary.LeftOut.empty()) {
        lines.push_back(Count(summary.LeftOut.size(), "mois non écrit, incomplet :", "mois non écrits, incomplets :"));
        for (const TLeftOutRun& run : runs) {
            const bool one = run.Year == run.LastYear && run.Month == run.LastMonth;
            lines.push_back("  " + MonthName(run.Year, run.Month) +
                            (one ? "" : " à " + MonthName(run.LastYear, run.LastMonth)) + " : " + run.Reason);
        }
    }
    return lines;
}
