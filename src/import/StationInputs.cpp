#include "import/StationInputs.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ArchiveStation.h"
#include "data/SystemReason.h"
#include "import/EcadReader.h"
#include "import/FieldText.h"
#include "import/InputFile.h"
#include "import/KnmiReader.h"
#include "import/MeteoFranceReader.h"
#include "import/RecordNotes.h"
#include "import/StationSniff.h"
#include "import/ZipSource.h"

namespace {

constexpr std::string_view kFormatsRead =
    "les formats lus sont le fichier journalier d'une station du KNMI (etmgeg_NNN.txt, ligne « # STN,YYYYMMDD,… ») "
    "et les fichiers d'élément d'ECA&D (XX_STAID000001.txt, ligne « STAID, SOUID, DATE, XX, Q_XX »), seuls, dans un "
    "dossier ou dans un zip, et la paire de fichiers quotidiens de Météo-France (Q_DD_période_RR-T-Vent.csv.gz et "
    "Q_DD_période_autres-parametres.csv.gz, ligne « NUM_POSTE;NOM_USUEL;… »)";

// A file to look at: its first bytes, read as far as asked (all of it for a
// file on the disk, as far as needed for a zip's entry).
struct TCandidate {
    std::string Shown;
    std::function<std::string_view(std::size_t)> Prefix;
    std::function<bool()> Ended;
    TChunkReader Next;  // then the whole file as it comes, from its start
    bool Alone = false; // named by the user: of one format, or refused
};

// A file on the disk as a source of bytes, read as far as asked, as a zip's
// entry is: a file of a folder that is no station file costs its first
// bytes, whatever its size. Opened without blocking, and read only once
// fstat says it is a regular file; never read past kStationFileCap.
class TFileSource {
public:
    explicit TFileSource(const std::string& path) : Path_(path), Input_(path) {
        Input_.RequireRegular(path);
        Size_ = static_cast<std::size_t>(Input_.Info().st_size);
    }

    std::string_view Prefix(std::size_t size) {
        if (size > Bytes_.size() && !Ended_ && size == static_cast<std::size_t>(-1)) {
            if (Size_ > kStationFileCap)
                throw TStationFileError(Path_, 0, StationFileTooLong());
            Bytes_.reserve(Size_);
        }
        char buffer[65536];
        while (Bytes_.size() < size && !Ended_) {
            const ssize_t count = ::read(Input_.Fd(), buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                throw TStationFileError(Path_, 0, "lecture impossible (" + SystemReason(errno) + ")");
            }
            if (count == 0)
                Ended_ = true;
            Bytes_.append(buffer, static_cast<std::size_t>(count));
            if (Bytes_.size() > kStationFileCap)
                throw TStationFileError(Path_, 0, StationFileTooLong());
        }
        return Bytes_;
    }
    bool Ended() const { return Ended_; }

    // As TZipEntry::Next.
    std::string_view Next() {
        // A file past the cap is refused unread, whatever it holds.
        if (!Streaming_ && Size_ > kStationFileCap)
            throw TStationFileError(Path_, 0, StationFileTooLong());
        return NextChunk(Bytes_, Streaming_, Ended_, [this](char* into, std::size_t size) {
            ssize_t count = 0;
            do {
                count = ::read(Input_.Fd(), into, size);
            } while (count < 0 && errno == EINTR);
            if (count < 0)
                throw TStationFileError(Path_, 0, "lecture impossible (" + SystemReason(errno) + ")");
            return static_cast<std::size_t>(count);
        });
    }

private:
    std::string Path_;
    TOpenInput Input_;
    std::size_t Size_ = 0;
    std::string Bytes_;
    bool Ended_ = false;
    bool Streaming_ = false;
};

// Zip entries can carry folders in their names: "a/TG_STAID000001.txt" gives "TG_STAID000001.txt".
std::string BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What an ECA&D file's name says: "TG_STAID000001.txt" is element TG of
// station 1. Only used to pass over, unread, the files of a zip or a folder
// that cannot matter: their content alone decides otherwise.
struct TEcadName {
    std::string Element;
    std::optional<std::int32_t> Station; // for a STAID name
};

// For "TG_STAID000001.txt" the underscore is at 2, the digits give 1 and what remains is exactly
// ".txt", so the result is TG and station 1. A SOUID name gives the element alone, since its
// number is not a station's. Nothing is returned for any other shape, and the file is then judged
// by its content.
std::optional<TEcadName> EcadNameOf(std::string_view path) {
    const std::string name = BaseName(path);
    const std::size_t underscore = name.find('_');
    // The element part must have one to four characters.
    if (underscore == std::string::npos || underscore == 0 || underscore > 4)
        return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(underscore + 1);
    const bool staid = rest.substr(0, 5) == "STAID";
    if (!staid && rest.substr(0, 5) != "SOUID")
        return std::nullopt;
    const std::string_view digits = rest.substr(5);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A number too large for 32 bits is an error here as well, so such a name is not used to pass
    // the file over.
    if (error != std::errc() || end == digits.data() ||
        std::string_view(end, static_cast<std::size_t>(digits.data() + digits.size() - end)) != ".txt")
        return std::nullopt;
    TEcadName what{name.substr(0, underscore), std::nullopt};
    if (staid)
        what.Station = number;
    return what;
}

class TGatherer {
public:
    explicit TGatherer(const TImportOptions& options)
        : Options(options), MeteoFrance(options.Station, options.Cancel) {}

    void Input(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            Folder(path);
            return;
        }
        const std::string start = FirstBytes(path, 4);
        if (IsZipStart(start)) {
            Zip(path);
            return;
        }
        if (IsGzipStart(start)) {
            Gzip(path, true);
            return;
        }
        File(path, true);
    }

    TStationInputs Result(const std::vector<std::string>& inputs) {
        std::string shownInputs;
        for (const std::string& input : inputs)
            shownInputs += (shownInputs.empty() ? "" : ", ") + input;
        if (!MeteoFrance.FirstFile().empty()) {
            if (!EcadFile.empty())
                MeteoFranceMixRefused(EcadFile, "d'ECA&D");
            return MeteoFrance.Result(shownInputs);
        }
        TStationInputs read;
        if (Knmi) {
            if (Options.Station && *Options.Station != Knmi->Station)
                throw TStationFileError(KnmiFile, 0,
                                        "fichier de la station " + std::to_string(Knmi->Station) +
                                            ", et non de la station " + std::to_string(*Options.Station) + " demandée");
            read.Record = std::move(*Knmi);
            read.Source = "KNMI";
            read.Files = {KnmiFile};
            return read;
        }
        if (Options.Station && Series.empty() && !Stations.empty())
            throw TStationFileError(shownInputs, 0,
                                    "la station " + std::to_string(*Options.Station) +
                                        " n'est dans aucun fichier ; stations trouvées : " + StationList(),
                                    FoundStations());
        if (!Options.Station && Stations.size() > 1)
            throw TStationFileError(shownInputs, 0,
                                    "fichiers de " + std::to_string(Stations.size()) + " stations : " + StationList() +
                                        " ; choisir l'une d'elles (--station N)",
                                    FoundStations());
        if (Series.empty()) {
            std::string fault = "aucun fichier d'élément d'ECA&D qu'un fichier de mois tienne (";
            for (const TEcadElement& element : kEcadElements)
                fault += std::string(element.Name) + (&element == &kEcadElements.back() ? ")" : ", ");
            if (!Ignored.empty())
                fault += " ; éléments trouvés : " + Ignored;
            throw TStationFileError(shownInputs, 0, fault);
        }
        std::vector<const TEcadSeries*> chosen;
        for (const TEcadSeries& one : Series)
            chosen.push_back(&one);
        read.Record = AssembleEcadStation(chosen, shownInputs);
        read.Record.Source = TRecordSource::Ecad;
        read.Notes = EcadPeriodNotes(Series, read.Record);
        read.Source = "ECA&D";
        for (const TEcadElement& element : kEcadElements)
            for (const TEcadSeries& one : Series)
                if (one.Element == &element) {
                    read.Elements.emplace_back(element.Name);
                    if (one.Suspect > 0)
                        read.Suspect.push_back({std::string(element.Name), one.Suspect});
                    if (one.OutOfRange > 0)
                        read.OutOfRange.push_back({std::string(element.Name), one.OutOfRange});
                    // In the elements' order, whatever the inputs': the same
                    // files give the same station.txt.
                    read.Files.push_back(one.File);
                }
        return read;
    }

private:
    void ThrowIfCancelled() const {
        if (Options.Cancel != nullptr && Options.Cancel->load())
            throw TImportError(TImportError::TKind::Cancelled, "importation annulée : rien n'a été écrit ni remplacé");
    }

    // The first bytes of a file, as far as `size`, read without blocking;
    // none when it cannot be opened (the reader then gives the reason).
    static std::string FirstBytes(const std::string& path, std::size_t size) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return {};
        std::string start(size, '\0');
        ssize_t got = 0;
        do {
            got = ::read(fd, start.data(), size);
        } while (got < 0 && errno == EINTR);
        ::close(fd);
        start.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return start;
    }

    // A gzip file: its first inflated block tells what it holds.
    bool Gzip(const std::string& path, bool alone) {
        ThrowIfCancelled();
        if (MeteoFranceFile(path))
            return true;
        std::optional<TGzipSource> opened;
        try {
            opened.emplace(path);
            opened->Prefix(kSniffFirstBytes);
        } catch (const TStationFileError&) {
            if (alone)
                throw;
            return false; // a folder's damaged gzip is a stray file like another
        }
        TGzipSource& file = *opened;
        return Look({path, [&file](std::size_t size) { return file.Prefix(size); }, [&file] { return file.Ended(); },
                     [&file] { return file.Next(); }, alone});
    }

    // Whether the file is a station file (read, or passed over as another
    // station's).
    bool File(const std::string& path, bool alone) {
        ThrowIfCancelled();
        if (MeteoFranceFile(path))
            return true;
        TFileSource file(path);
        return Look({path, [&file](std::size_t size) { return file.Prefix(size); }, [&file] { return file.Ended(); },
                     [&file] { return file.Next(); }, alone});
    }

    void Folder(const std::string& path) {
        DIR* folder = ::opendir(path.c_str());
        if (!folder)
            throw TStationFileError(path, 0, "lecture impossible (" + SystemReason(errno) + ")");
        std::vector<std::string> names;
        errno = 0;
        // A name that would break a message's or station.txt's line (a line
        // feed in it) is no name ECA&D or KNMI gives: passed over.
        const auto printable = [](std::string_view name) {
            return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
        };
        while (const dirent* entry = ::readdir(folder))
            if (!IsHiddenName(entry->d_name) && printable(entry->d_name))
                names.emplace_back(entry->d_name);
        const int error = errno;
        ::closedir(folder);
        if (error != 0)
            throw TStationFileError(path, 0, "lecture impossible (" + SystemReason(error) + ")");
        std::sort(names.begin(), names.end());
        const std::size_t before = Recognised;
        std::vector<std::string> held;
        for (const std::string& name : names) {
            const std::string file = path + (path.empty() || path.back() == '/' ? "" : "/") + name;
            struct stat info {};
            if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            held.push_back(name);
            if (PassOver(name))
                continue;
            const std::string start = FirstBytes(file, 4);
            if (IsZipStart(start))
                Zip(file);
            else if (!(IsGzipStart(start) ? Gzip(file, false) : File(file, false)))
                Skipped.push_back(file);
        }
        if (Recognised == before)
            HoldsNone(path, held, "le dossier");
    }

    void Zip(const std::string& path) {
        const std::size_t before = Recognised;
        std::vector<std::string> held;
        ReadZipFile(
            path,
            [&](TZipEntry& entry) {
                held.push_back(entry.Name());
                if (PassOver(entry.Name()) || MeteoFranceEntry(entry))
                    return;
                Look({entry.Shown(), [&entry](std::size_t size) { return entry.Prefix(size); },
                      [&entry] { return entry.Ended(); }, [&entry] { return entry.Next(); }, false});
            },
            Options.Cancel);
        if (Recognised == before)
            HoldsNone(path, held, "le zip");
    }

    // A file of a folder or zip that its name shows to be an ECA&D element
    // file of no use: another station than the one asked for, or an
    // element no month file holds. Its header is not even read, so that
    // one station is taken from a zip of thousands by inflating its files
    // alone.
    bool PassOver(const std::string& name) {
        const std::optional<TEcadName> ecad = EcadNameOf(name);
        if (!ecad)
            return false;
        if (!FindEcadElement(ecad->Element)) {
            ++Recognised;
            EcadFile = EcadFile.empty() ? name : EcadFile;
            NoteIgnored(ecad->Element);
            return true;
        }
        // The station is the file's content's, never its name's: a file
        // renamed, or a name and a STAID column that disagree, are read by
        // their header (a few kB inflated), which Ecad() then passes over.
        return false;
    }

    [[noreturn]] static void HoldsNone(const std::string& path, const std::vector<std::string>& held,
                                       std::string_view what) {
        std::string fault(what);
        if (held.empty()) {
            fault += " est vide";
        } else {
            // With 11 files held, 8 are named and the message ends with "et 3 autres fichiers".
            constexpr std::size_t kShown = 8;
            fault += " ne tient aucun fichier de station ; il tient ";
            for (std::size_t i = 0; i < held.size() && i < kShown; ++i) {
                if (i > 0)
                    fault += ", ";
                fault += Shown(held[i]);
            }
            if (held.size() > kShown)
                fault += " et " + std::to_string(held.size() - kShown) + " autres fichiers";
        }
        fault += " ; ";
        fault += kFormatsRead;
        throw TStationFileError(path, 0, fault);
    }

    void NoteIgnored(const std::string& element) {
        if (IgnoredSet.insert(element).second)
            Ignored += (Ignored.empty() ? "" : ", ") + element;
    }

    bool Look(const TCandidate& candidate) {
        ThrowIfCancelled();
        // The first bytes, from a few kB, grown as far as the sniff needs.
        std::size_t size = kSniffFirstBytes;
        TStationSniff sniff;
        for (;;) {
            const std::string_view bytes = candidate.Prefix(size);
            const bool whole = candidate.Ended() || bytes.size() < size;
            sniff = SniffStationFile(bytes, whole, candidate.Shown);
            if (sniff.Format != TStationFormat::NeedMore)
                break;
            size *= 4;
        }
        if (sniff.Format == TStationFormat::Ecad) {
            Ecad(candidate, sniff.Ecad);
            return true;
        }
        if (sniff.Format == TStationFormat::Knmi) {
            KnmiText(candidate);
            return true;
        }
        if (candidate.Alone)
            throw TStationFileError(candidate.Shown, 0,
                                    "ce n'est ni un fichier du KNMI, ni un fichier d'ECA&D, ni un fichier de "
                                    "Météo-France ; " +
                                        std::string(kFormatsRead));
        return false;
    }

    // Météo-France's files, recognised from their first bytes, are read as
    // streams: a department's file is read for one station's days, never
    // held whole.
    bool MeteoFranceFile(const std::string& path) {
        if (!MeteoFrance.ReadFile(path))
            return false;
        MeteoFranceRead(path);
        return true;
    }

    bool MeteoFranceEntry(TZipEntry& entry) {
        const std::string_view first = entry.Prefix(64 * 1024);
        if (!MeteoFrance.ReadStream(
                first, [&entry](char* into, std::size_t size) { return entry.ReadOn(into, size); }, entry.Shown()))
            return false;
        MeteoFranceRead(entry.Shown());
        return true;
    }

    void MeteoFranceRead(const std::string& shown) {
        ++Recognised;
        const std::string& other = Knmi ? KnmiFile : EcadFile;
        if (!other.empty())
            throw TStationFileError(shown, 0,
                                    "fichier de Météo-France donné avec " +
                                        std::string(Knmi ? "un fichier du KNMI" : "des fichiers d'ECA&D") + " (" +
                                        QuotedName(other) + ") : une importation lit les fichiers d'une seule source");
    }

    void MeteoFranceMixRefused(const std::string& shown, std::string_view source) const {
        if (!MeteoFrance.FirstFile().empty())
            throw TStationFileError(shown, 0,
                                    "fichier " + std::string(source) + " donné avec des fichiers de Météo-France (" +
                                        QuotedName(MeteoFrance.FirstFile()) +
                                        ") : une importation lit les fichiers d'une seule source");
    }

    void MixRefused(const std::string& knmi, const std::string& ecad) const {
        throw TStationFileError(knmi, 0,
                                "fichier du KNMI donné avec des fichiers d'ECA&D (" + QuotedName(ecad) +
                                    ") : une importation lit les fichiers d'une seule source");
    }

    void KnmiText(const TCandidate& candidate) {
        ++Recognised;
        MeteoFranceMixRefused(candidate.Shown, "du KNMI");
        if (Knmi)
            throw TStationFileError(candidate.Shown, 0,
                                    "un seul fichier du KNMI par importation, et " + QuotedName(KnmiFile) +
                                        " en est déjà un");
        if (!EcadFile.empty())
            MixRefused(candidate.Shown, EcadFile);
        Knmi = ParseKnmiStream(candidate.Next, candidate.Shown, Options.Cancel);
        KnmiFile = candidate.Shown;
    }

    void Ecad(const TCandidate& candidate, const TEcadHeader& header) {
        ++Recognised;
        if (Knmi)
            MixRefused(KnmiFile, candidate.Shown);
        MeteoFranceMixRefused(candidate.Shown, "d'ECA&D");
        if (EcadFile.empty())
            EcadFile = candidate.Shown;
        const TEcadElement* element = FindEcadElement(header.Element);
        if (!element) {
            NoteIgnored(header.Element);
            return;
        }
        std::string& name = Stations[header.Station];
        if (name.empty())
            name = header.StationName;
        if (Options.Station ? header.Station != *Options.Station : (Chosen && header.Station != *Chosen))
            return; // listed, not read
        Chosen = header.Station;
        for (const TEcadSeries& one : Series)
            if (one.Element == element)
                throw TStationFileError(candidate.Shown, 0,
                                        "deuxième fichier de l'élément " + header.Element + " de la station " +
                                            std::to_string(header.Station) + ", avec " + QuotedName(one.File) +
                                            " : une importation n'en prend qu'un par élément");
        Series.push_back(
            ParseEcadFile(candidate.Prefix(static_cast<std::size_t>(-1)), candidate.Shown, Options.Cancel));
    }

    // In ascending station number, the map's order. The name is empty for a station known from
    // file names alone.
    std::vector<TFoundStation> FoundStations() const {
        std::vector<TFoundStation> found;
        for (const auto& [number, name] : Stations)
            found.push_back({number, name});
        return found;
    }

    // At most 12 stations are written out: for 15, the list ends with "et 3 autres". Parentheses
    // are left out when the name is not known.
    std::string StationList() const {
        constexpr std::size_t kShown = 12;
        std::string list;
        std::size_t shown = 0;
        for (const auto& [number, name] : Stations) {
            if (shown == kShown)
                break;
            list += (shown++ == 0 ? "" : ", ") + std::to_string(number) + (name.empty() ? "" : " (" + name + ")");
        }
        if (Stations.size() > kShown)
            list += " et " + std::to_string(Stations.size() - kShown) + " autres";
        return list;
    }

    const TImportOptions& Options;
    TMeteoFranceFiles MeteoFrance;
    std::size_t Recognised = 0; // files of either format, read or passed over
    // Set at most once; its file's name is in KnmiFile.
    std::optional<TStationRecord> Knmi;
    std::string KnmiFile;
    // Also set by files passed over or of an ignored element, so that a KNMI file coming after
    // them is still refused.
    std::string EcadFile; // the first ECA&D file seen
    // One station's series, at most one for each element, in the order read.
    std::vector<TEcadSeries> Series;
    std::map<std::int32_t, std::string> Stations; // of the ECA&D files seen, with their names
    // Station of the last series taken; it decides which files are read when the options name no
    // station.
    std::optional<std::int32_t> Chosen;
    // Keeps an element from being written twice in Ignored.
    std::set<std::string> IgnoredSet;
    std::string Ignored; // elements no month file holds, as found

public:
    std::vector<std::string> Skipped; // files of folders that are no station file
};

} // namespace

TStationInputs ReadStationInputs(const std::vector<std::string>& inputs, const TImportOptions& options) {
    if (inputs.empty())
        throw TStationFileError("", 0, "aucun fichier de station à importer");
    TGatherer gatherer(options);
    for (const std::string& input : inputs)
        gatherer.Input(input);
    TStationInputs read = gatherer.Result(inputs);
    read.Skipped = std::move(gatherer.Skipped);
    return read;
}
