/*
 * Turns Météo-France's daily CSV files, plain or gzipped, into one station's record. Reading a
 * file sniffs its first bytes, gives false when they are not of this format, and otherwise turns
 * the chosen station's lines into days, kept apart by kind in Base_ and Other_, while Stations_
 * lists the stations met. That state builds up over the files, so Result must be called after the
 * last of them. Result refuses an unclear or incomplete set, sorts both lists in place and merges
 * them by date. Faults are thrown as TStationFileError with a French message.
 */
#include "import/MeteoFranceReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "data/Calendar.h"
#include "data/SystemReason.h"
#include "import/ByteStreams.h"
#include "import/FieldText.h"
#include "import/InputFile.h"
#include "import/MonthRules.h"
#include "import/StationSniff.h"

namespace {

// Only the first ten characters, "NUM_POSTE;", are compared when sniffing; KindOf then checks the
// first two column names whole.
constexpr std::string_view kHeaderStart = "NUM_POSTE;NOM_USUEL;";
// Must hold the whole header line: KindOf decides from column names, and a header cut short could
// lose those that tell the kind.
constexpr std::size_t kSniffBytes = 64 * 1024;
// A department has a few hundred stations over its whole history.
constexpr std::size_t kMostStations = 100000;
// A data line of the autres-parametres file is under 400 bytes, its header
// under 1 kB: a longer line is no line of these files.
constexpr std::size_t kLongestLine = 64 * 1024;
// A station's days of one kind, over all the files: Météo-France's oldest
// records go back to the 1850s, and a few periods may overlap; far more is
// no station's record, and would hold the memory.
constexpr std::size_t kMostDays = 1000000;

constexpr std::string_view kPairText = "les fichiers journaliers de Météo-France lus sont la paire "
                                       "Q_DD_période_RR-T-Vent.csv(.gz) et Q_DD_période_autres-parametres.csv(.gz)";

std::string_view FirstLine(std::string_view bytes) {
    std::size_t at = 0;
    std::string_view line;
    NextLine(bytes, at, line);
    return line;
}

// Both the sniffing and ReadLines need this: with the mark left on, the first column's name would
// not equal "NUM_POSTE".
std::string_view WithoutBom(std::string_view line) {
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    return line;
}

// The ";"-separated fields of a line, blanks around each dropped.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
    // The fields are views into `line` and live no longer than its bytes. The caller's vector is
    // reused from line to line. There is one more field than semicolons: "a;b;" gives "a", "b" and
    // an empty one, and an empty line gives one empty field.
    fields.clear();
    for (;;) {
        const std::size_t semicolon = line.find(';');
        fields.push_back(TrimBlanks(line.substr(0, semicolon)));
        if (semicolon == std::string_view::npos)
            return;
        line.remove_prefix(semicolon + 1);
    }
}

bool HasName(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// No leaves the file to other readers, while Unknown makes ReadText refuse it with a message. A
// header with NUM_POSTE and NOM_USUEL but no AAAAMMJJ is therefore Unknown. Base needs RR, TN and
// TX together and is tested first; Other needs just one of its three names.
TMeteoFranceSniff KindOf(std::string_view header) {
    header = WithoutBom(header);
    std::vector<std::string_view> names;
    SplitFields(header, names);
    if (names.size() < 6 || names[0] != "NUM_POSTE" || names[1] != "NOM_USUEL")
        return TMeteoFranceSniff::No;
    if (!HasName(names, "AAAAMMJJ"))
        return TMeteoFranceSniff::Unknown;
    if (HasName(names, "RR") && HasName(names, "TN") && HasName(names, "TX"))
        return TMeteoFranceSniff::Base;
    if (HasName(names, "SIGMA") || HasName(names, "INST") || HasName(names, "PMERM"))
        return TMeteoFranceSniff::Other;
    return TMeteoFranceSniff::Unknown;
}

// A value in tenths: "-12.3" is -123, "7" is 70; at most one decimal and
// seven digits before it. None for any other text.
std::optional<std::int32_t> Tenths(std::string_view text) {
    // The sign comes off first, so a lone "-" leaves no digits and is refused. ".5" and "5." are
    // refused too: a dot needs digits before it and exactly one after.
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view decimal = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 7 || !AllDigits(whole) ||
        (dot != std::string_view::npos && (decimal.size() != 1 || !AllDigits(decimal))))
        return std::nullopt;
    // Seven digits and a decimal give at most 99,999,999, which fits 32 bits, so neither this loop
    // nor the last step can overflow.
    std::int32_t value = 0;
    for (const char c : whole)
        value = value * 10 + (c - '0');
    value = value * 10 + (decimal.empty() ? 0 : decimal[0] - '0');
    return negative ? -value : value;
}

// Whole units from tenths, halves away from zero.
std::int32_t Whole(std::int32_t tenths) {
    // Integer division drops the fraction toward zero, so a negative value is rounded as its
    // opposite: 14 gives 19 / 10 = 1, 15 gives 2, and -15 gives -(20 / 10) = -2.
    return tenths >= 0 ? (tenths + 5) / 10 : -((-tenths + 5) / 10);
}

// The fields whose values are whole units (degrees, %, minutes); the
// others are kept in tenths.
bool IsWholeField(std::string_view name) {
    // ReadLines looks this up once per column of the header and rounds the values of these fields
    // with Whole.
    return name == "DXY" || name == "SIGMA" || name == "INST" || name == "UM";
}

// Exactly eight digits, so the number fits 32 bits. Leading zeros are lost here and put back by
// MeteoFranceStation: "01234567" is held as 1234567.
std::optional<std::int32_t> StationNumber(std::string_view text) {
    if (text.size() != 8 || !AllDigits(text))
        return std::nullopt;
    std::int32_t number = 0;
    for (const char c : text)
        number = number * 10 + (c - '0');
    return number;
}

// The date stays one number, AAAAMMJJ, whose order is that of the calendar; sorting and merging
// compare it directly. The day is checked against its month: 20230229 is refused, 20240229 taken.
std::optional<std::int32_t> DateOf(std::string_view text) {
    if (text.size() != 8 || !AllDigits(text))
        return std::nullopt;
    std::int32_t date = 0;
    for (const char c : text)
        date = date * 10 + (c - '0');
    const int year = date / 10000;
    const int month = date / 100 % 100;
    const int day = date % 100;
    if (year < 1 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    return date;
}

// A station's name for station.txt and messages: UTF-8 kept, any other byte
// that is not printable ASCII as "?".
std::string NameText(std::string_view name) {
    std::string text;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The lead byte tells the length of a UTF-8 sequence, 0 for a byte that cannot start one.
        // The bytes C3 89 are a full sequence of two and are kept. A lone C9 followed by "T"
        // announces two bytes, but "T" is no continuation byte, so C9 becomes "?" and "T" is read
        // next as itself.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 1 && i + length <= name.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(name[i + k]) >> 6) == 0x2;
        if (valid) {
            text.append(name.substr(i, length));
            i += length;
            continue;
        }
        // Plain ASCII, of length 1, comes here as well as broken sequences. Moving on by one byte
        // only keeps the good characters that follow a bad one.
        text += c >= ' ' && c < 0x7F ? static_cast<char>(c) : '?';
        ++i;
    }
    return text;
}

// Latitude and longitude as written ("48.821667", "-1.5"), altitude in
// whole metres: checked, then kept as text.
bool IsCoordinate(std::string_view text, int largest) {
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    // The order of the tests matters: std::stoi is reached with one to three digits only, so it
    // can neither throw nor overflow.
    if (whole.empty() || whole.size() > 3 || !AllDigits(whole) || std::stoi(std::string(whole)) > largest)
        return false;
    return dot == std::string_view::npos || (text.size() - dot - 1 <= 8 && AllDigits(text.substr(dot + 1)));
}

// One to five digits after an optional minus sign; a decimal point is refused.
bool IsAltitude(std::string_view text) {
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    return !text.empty() && text.size() <= 5 && AllDigits(text);
}

// What messages call a kind of the pair.
std::string_view KindName(TMeteoFranceKind kind) {
    return kind == TMeteoFranceKind::Base ? "RR-T-Vent" : "autres-parametres";
}

std::string DateText(std::int32_t date) {
    return FormatDate(date / 10000, date / 100 % 100, date % 100);
}

// The date of the day before, AAAAMMJJ.
std::int32_t DayBefore(std::int32_t date) {
    // The steps back over a month and a year: 20230301 gives day 0, so month 2 and its last day,
    // 20230228; 20230101 gives month 0, so 20221231.
    int year = date / 10000;
    int month = date / 100 % 100;
    int day = date % 100 - 1;
    if (day == 0) {
        if (--month == 0) {
            month = 12;
            --year;
        }
        day = DaysInMonth(year, month);
    }
    return year * 10000 + month * 100 + day;
}

} // namespace

// Pads to eight digits, so that a number which lost its leading zeros in StationNumber is shown as
// the files write it.
std::string MeteoFranceStation(std::int32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%08d", static_cast<int>(number));
    return text;
}

// The short comparison comes first, so a file of another format is turned away before its first
// line is split into columns.
TMeteoFranceSniff SniffMeteoFrance(std::string_view firstBytes) {
    if (WithoutBom(firstBytes).substr(0, 10) != kHeaderStart.substr(0, 10))
        return TMeteoFranceSniff::No;
    return KindOf(FirstLine(firstBytes));
}

// With no station asked for, the files must hold a single one. `cancel` may be null; otherwise it
// is read during the import and must outlive it.
TMeteoFranceFiles::TMeteoFranceFiles(std::optional<std::int32_t> station, const std::atomic<bool>* cancel)
    : Asked_(station), Cancel_(cancel) {}

// False means the file is left to the other readers: it cannot be opened, is not a regular file,
// or is not of this format. A read that fails after opening throws instead.
bool TMeteoFranceFiles::ReadFile(const std::string& path) {
    const auto fail = [&](int error) {
        return TStationFileError(path, 0, "lecture impossible (" + SystemReason(error) + ")");
    };
    const TOpenInput input(path);
    // The other readers give the reason of a file that cannot be read.
    if (input.Error() != 0 || !S_ISREG(input.Info().st_mode))
        return false;
    const int fd = input.Fd();
    // Gives 0 at the end of the file only. A read interrupted by a signal is tried again, since
    // EINTR is no fault of the file.
    const TByteReader bytes = [&](char* into, std::size_t size) -> std::size_t {
        for (;;) {
            const ssize_t got = ::read(fd, into, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw fail(errno);
        }
    };
    std::string first(kSniffBytes, '\0');
    std::size_t got = 0;
    // One read may give fewer bytes than asked, so the buffer is filled until it is full or the
    // file ends.
    while (got < first.size()) {
        const std::size_t count = bytes(first.data() + got, first.size() - got);
        if (count == 0)
            break;
        got += count;
    }
    // A short file leaves zero bytes at the end of the buffer; they are cut off, or they would be
    // taken for content.
    first.resize(got);
    return ReadStream(first, bytes, path);
}

// `firstBytes` have already been taken from `rest`. Joined puts them back in front, so that
// sniffing loses nothing and ReadLines still meets the header line.
bool TMeteoFranceFiles::ReadStream(std::string_view firstBytes, const TByteReader& rest, const std::string& shown) {
    const TByteReader whole = Joined(firstBytes, rest);
    if (!IsGzipStart(firstBytes))
        return ReadText(firstBytes, whole, shown);
    // Gzipped: its first inflated bytes tell whether it is Météo-France's.
    TGunzipStream gunzip(whole, shown);
    if (!gunzip.Opened())
        return false;
    // The reader holds `gunzip` by reference and the joined stream begins with `head`; both live
    // until ReadText has read the whole stream, so neither may be moved to a narrower scope.
    const TByteReader inflated = [&gunzip](char* into, std::size_t size) { return gunzip.Read(into, size); };
    std::string head(kSniffBytes, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const std::size_t count = inflated(head.data() + got, head.size() - got);
        if (count == 0)
            break;
        got += count;
    }
    head.resize(got);
    return ReadText(head, Joined(head, inflated), shown);
}

// No returns before any member is changed, so a file turned away leaves no trace in the import. An
// Unknown file throws rather than returning false.
bool TMeteoFranceFiles::ReadText(std::string_view firstBytes, const TByteReader& whole, const std::string& shown) {
    const TMeteoFranceSniff sniff = SniffMeteoFrance(firstBytes);
    if (sniff == TMeteoFranceSniff::No)
        return false;
    if (sniff == TMeteoFranceSniff::Unknown)
        throw TStationFileError(shown, 0,
                                "fichier de Météo-France d'un autre genre que ceux d'une paire quotidienne ; " +
                                    std::string(kPairText));
    if (FirstFile_.empty())
        FirstFile_ = shown;
    ReadLines(sniff == TMeteoFranceSniff::Base ? TMeteoFranceKind::Base : TMeteoFranceKind::Other, whole, shown);
    return true;
}

void TMeteoFranceFiles::ReadLines(TMeteoFranceKind kind, const TByteReader& bytes, const std::string& shown) {
    // TDay holds its file as a 16-bit index. With at most 65,535 files the largest index is
    // 65,534, and the cast below loses nothing.
    if (Files_.size() >= 0xFFFF)
        throw TStationFileError(shown, 0, "plus de 65 535 fichiers de Météo-France dans une importation");
    const auto fileIndex = static_cast<std::uint16_t>(Files_.size());
    // Entered before a line is read, as the days refer to it by index. A file that gives no day of
    // the station keeps Days at 0, and Result leaves it out of the sources.
    Files_.push_back({shown, kind, 0, 0});
    TLineStream lines(bytes, shown, kLongestLine);
    std::string_view line;
    if (!lines.Next(line))
        throw TStationFileError(shown, 0, "fichier vide");
    std::vector<std::string_view> names;
    // The names are views into the header line, so they are used up before the loop asks for the
    // next line; it needs only `count` and `role`.
    SplitFields(WithoutBom(line), names);
    const std::size_t count = names.size();

    // For each field of a line, what it is: -1 nothing kept, -2 LAT, -3 LON,
    // -4 ALTI, -5 AAAAMMJJ, k >= 0 the value k of the kind, 100 + k its
    // quality code.
    constexpr int kNothing = -1, kLatitude = -2, kLongitude = -3, kAltitude = -4, kDate = -5, kQuality = 100;
    // The header is resolved once, so columns may come in any order and the line loop compares no
    // names. If TN is value 1 of its kind, its column has role 1 and the column QTN has role 101.
    std::vector<int> role(count, kNothing);
    std::array<bool, 8> whole{};
    // The index of the last column with a role: the line loop stops there, and the columns after
    // it are counted but not examined.
    std::size_t last = 1;
    const auto wanted = [&](std::size_t k) {
        return kind == TMeteoFranceKind::Base ? kMeteoFranceBaseFields[k] : kMeteoFranceOtherFields[k];
    };
    const std::size_t fields =
        kind == TMeteoFranceKind::Base ? kMeteoFranceBaseFields.size() : kMeteoFranceOtherFields.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = names[i];
        int r = name == "LAT"        ? kLatitude
                : name == "LON"      ? kLongitude
                : name == "ALTI"     ? kAltitude
                : name == "AAAAMMJJ" ? kDate
                                     : kNothing;
        // Stops at the first match. A quality column is "Q" and the field's name, so its length is
        // tested first: "QRR" has one character more than "RR".
        for (std::size_t k = 0; k < fields && r == kNothing; ++k) {
            if (name == wanted(k)) {
                r = static_cast<int>(k);
                whole[k] = IsWholeField(name);
            } else if (name.size() == wanted(k).size() + 1 && name[0] == 'Q' && name.substr(1) == wanted(k)) {
                r = kQuality + static_cast<int>(k);
            }
        }
        // A second column with the same role would overwrite the first one's values unnoticed.
        // Columns that are not kept may repeat.
        if (r != kNothing && std::find(role.begin(), role.end(), r) != role.end())
            throw TStationFileError(shown, 1, "la colonne " + std::string(name) + " y est deux fois");
        role[i] = r;
        if (r != kNothing)
            last = std::max(last, i);
    }

    std::vector<std::string_view> values;
    std::size_t cancelCheck = 0;
    while (lines.Next(line)) {
        // The counter goes up on every line, but the flag is looked at only once in 65,536 lines,
        // to keep the loop cheap.
        if ((++cancelCheck & 0xFFFF) == 0 && Cancel_ != nullptr && Cancel_->load())
            throw TImportError(TImportError::TKind::Cancelled, "importation annulée : rien n'a été écrit ni remplacé");
        const int lineNumber = lines.Line();
        if (TrimBlanks(line).empty())
            continue;
        const auto fault = [&](const std::string& what) { return TStationFileError(shown, lineNumber, what); };
        // The station first: the lines of every other station are only
        // listed.
        const std::size_t semicolon = line.find(';');
        const std::string_view post = TrimBlanks(line.substr(0, semicolon));
        const std::optional<std::int32_t> station = StationNumber(post);
        if (!station)
            throw fault("NUM_POSTE " + Shown(post) + " incorrect : 8 chiffres sont attendus");
        // The name is taken from the first line met of each station and serves the messages; the
        // record's own name comes from Place_. The limit is tested before adding, so the list
        // cannot grow past it.
        if (!Stations_.contains(*station)) {
            if (Stations_.size() >= kMostStations)
                throw fault(
                    "plus de 100 000 stations dans les fichiers : ce ne sont pas des fichiers d'un département");
            const std::string_view rest = semicolon == std::string_view::npos ? "" : line.substr(semicolon + 1);
            Stations_.emplace(*station, NameText(TrimBlanks(rest.substr(0, rest.find(';')))));
        }
        // Once several stations are known the import will be refused, so the remaining lines, in
        // this file and later ones, only complete the list of stations.
        if (Several_)
            continue;
        // With none asked for, the first station met is taken as the one wanted, until a line of
        // another shows otherwise.
        if (!Kept_ && !Asked_)
            Kept_ = *station;
        // With a station asked for, Kept_ can only be that one, and the lines of others are
        // skipped.
        if (Kept_ && *station != *Kept_) {
            if (!Asked_) {
                // Several stations and none chosen: the import is refused
                // listing them, and no day is kept any more.
                Several_ = true;
                Kept_.reset();
                Base_ = {};
                Other_ = {};
            }
            continue;
        }
        // Reached while the asked station has not been met yet; its first line then sets Kept_.
        if (Asked_ && *station != *Asked_)
            continue;
        if (!Kept_)
            Kept_ = *station;
        SplitFields(line, values);
        // The same number of fields as the header is what lets `role` and `values` share an index;
        // without this test a short line would be read past its end.
        if (values.size() != count)
            throw fault(std::to_string(values.size()) + " champs au lieu des " + std::to_string(count) +
                        " de la ligne des colonnes");
        TDay day;
        day.File = fileIndex;
        day.Line = lineNumber;
        std::array<std::int32_t, 8> quality{};
        // -1 stands for no code given, since 0 is itself a code.
        quality.fill(-1);
        // Views into the current line, checked after the loop and copied only if this line becomes
        // the place of the station.
        std::string_view latitude, longitude, altitude;
        bool hasDate = false;
        for (std::size_t i = 0; i <= last; ++i) {
            const int r = role[i];
            const std::string_view text = values[i];
            if (r == kNothing)
                continue;
            if (r == kDate) {
                const std::optional<std::int32_t> date = DateOf(text);
                if (!date)
                    throw fault("date " + Shown(text) + " incorrecte : AAAAMMJJ est attendu");
                day.Date = *date;
                hasDate = true;
            } else if (r == kLatitude) {
                latitude = text;
            } else if (r == kLongitude) {
                longitude = text;
            } else if (r == kAltitude) {
                altitude = text;
            } else if (r >= kQuality) {
                const std::size_t k = static_cast<std::size_t>(r - kQuality);
                // An empty code leaves -1, and the value beside it is taken.
                if (text.empty())
                    continue;
                if (text != "0" && text != "1" && text != "2" && text != "9")
                    throw fault("code qualité " + Shown(text) + " de " + std::string(wanted(k)) +
                                " inconnu (0, 1, 2 ou 9 sont attendus)");
                quality[k] = text[0] - '0';
            } else if (!text.empty()) {
                const std::size_t k = static_cast<std::size_t>(r);
                const std::optional<std::int32_t> tenths = Tenths(text);
                if (!tenths)
                    throw fault("valeur " + Shown(text) + " de " + std::string(wanted(k)) + " incorrecte");
                // INST "12.5" is 125 tenths, then 13 minutes; TN "12.5" stays 125. An empty field
                // never gets here, so its bit in Measured stays clear, which tells it from a
                // measured 0.
                day.Values[k] = whole[k] ? Whole(*tenths) : *tenths;
                day.Measured = static_cast<std::uint16_t>(day.Measured | 1u << k);
            }
        }
        if (!hasDate)
            throw fault("pas de date (AAAAMMJJ)");
        // A doubtful value is not measured, as an empty field.
        for (std::size_t k = 0; k < fields; ++k)
            if (quality[k] == 2 && (day.Measured >> k & 1u) != 0) {
                // Done after the loop over the columns, because a code may stand before or after
                // its value. Doubtful is set only where a value was given, so Result counts values
                // set aside and not empty fields marked 2.
                day.Measured = static_cast<std::uint16_t>(day.Measured & ~(1u << k));
                day.Doubtful = static_cast<std::uint16_t>(day.Doubtful | 1u << k);
                day.Values[k] = 0;
            }
        // An empty position or altitude is accepted; one that is written must be well formed, even
        // on a line that does not become the station's place.
        if ((!latitude.empty() && !IsCoordinate(latitude, 90)) || (!longitude.empty() && !IsCoordinate(longitude, 180)))
            throw fault("position " + Shown(latitude) + ", " + Shown(longitude) + " incorrecte");
        if (!altitude.empty() && !IsAltitude(altitude))
            throw fault("altitude " + Shown(altitude) + " incorrecte");
        // Where the station is: its latest line says, a RR-T-Vent line
        // before an autres-parametres line of the same day, so that the
        // files' order does not matter.
        if (!Place_ || day.Date > Place_->Date ||
            (day.Date == Place_->Date && kind == TMeteoFranceKind::Base && Place_->Kind == TMeteoFranceKind::Other)) {
            // The semicolon is there: KindOf wants at least six columns, and this line has as many
            // as the header.
            const std::string_view rest = line.substr(semicolon + 1);
            Place_ = TPlace{day.Date,
                            kind,
                            NameText(TrimBlanks(rest.substr(0, rest.find(';')))),
                            std::string(latitude),
                            std::string(longitude),
                            std::string(altitude)};
        }
        TFile& file = Files_[fileIndex];
        // Days goes up after the comparison, so the file's first day sets FirstDate whatever it
        // held; later days only lower it.
        if (file.Days++ == 0 || day.Date < file.FirstDate)
            file.FirstDate = day.Date;
        std::vector<TDay>& days = kind == TMeteoFranceKind::Base ? Base_ : Other_;
        // The limit is on the days of one kind over the files together, repeated days included, as
        // they are merged only in Result.
        if (days.size() >= kMostDays)
            throw fault("plus d'un million de jours de la station " + MeteoFranceStation(*station) +
                        " dans les fichiers " + std::string(KindName(kind)) +
                        " : ce n'est pas le relevé d'une station");
        days.push_back(day);
    }
}

// Always throws, so Result does not go on after calling it. The stations go with the error as data
// as well as in the text of the message.
void TMeteoFranceFiles::Refuse(const std::string& shownInputs, const std::string& fault) const {
    std::vector<TFoundStation> found;
    for (const auto& [number, name] : Stations_)
        found.push_back({number, name});
    throw TStationFileError(shownInputs, 0, fault, std::move(found));
}

// Every station, however many: the user chooses one of a department's
// stations from this list, which no other place gives.
std::string TMeteoFranceFiles::StationList() const {
    std::string list;
    for (const auto& [number, name] : Stations_) {
        if (!list.empty())
            list += ", ";
        list += MeteoFranceStation(number);
        if (!name.empty())
            list += " (" + name + ")";
    }
    return list;
}

namespace {

using TDay = TMeteoFranceFiles::TDay;

// One kind's days in date order, a day given twice kept once when both
// give the same values, refused otherwise.
void SortDays(std::vector<TDay>& days, const std::function<std::string(const TDay&)>& where, std::int32_t station) {
    // Stable, so of two equal dates the one read first comes first, is the one kept, and is named
    // first in the message.
    std::stable_sort(days.begin(), days.end(), [](const TDay& a, const TDay& b) { return a.Date < b.Date; });
    // The list is compacted in place: `kept` counts the days kept so far, and days[kept - 1] is
    // the last of them. Days 1, 1, 2 keep the first, pass over the second, move the third to index
    // 1 and end with size 2. A day given three times is compared each time with the one kept.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (kept > 0 && days[kept - 1].Date == days[i].Date) {
            if (!days[kept - 1].SameValues(days[i]))
                throw TStationFileError(where(days[kept - 1]), 0,
                                        "le " + DateText(days[i].Date) + " de la station " +
                                            MeteoFranceStation(station) + " y est aussi dans " +
                                            QuotedName(where(days[i])) + ", ligne " + std::to_string(days[i].Line) +
                                            ", avec d'autres valeurs : une importation prend un jour une seule fois");
            continue;
        }
        days[kept++] = days[i];
    }
    days.resize(kept);
}

// These two enums index Values and Measured, which ReadLines fills by position in
// kMeteoFranceBaseFields and kMeteoFranceOtherFields: their order must stay that of the lists, or
// values would be read as another field's.
enum TBase : unsigned { kRr, kTn, kTx, kTm, kTntxm, kFfm, kFxy, kDxy };
enum TOther : unsigned { kPmerm, kInst, kSigma, kUm };

// To be asked before reading Values[k]: a doubtful value is set to 0 there, and only the bit tells
// it from a real 0.
bool Has(const TDay& day, unsigned k) {
    return (day.Measured >> k & 1u) != 0;
}

// What each value a month cannot do without is, and what is lost without it.
struct TNeeded {
    // Chooses the list `Field` belongs to: a TBase index when true, a TOther index when false.
    bool Base;
    unsigned Field;
    std::string_view Text;
};
// One measured value over the whole record is enough for a field to pass. Fields not listed, such
// as UM, INST or PMERM, may be lacking altogether and are then left unmeasured.
constexpr std::array<TNeeded, 6> kNeeded{{
    {true, kTn, "TN (température minimale) : la température minimale manque à chaque jour"},
    {true, kTx, "TX (température maximale) : la température maximale manque à chaque jour"},
    {true, kRr, "RR (précipitations) : la pluie manque à chaque jour"},
    {true, kFfm, "FFM (vent moyen du jour) : la classe de vent ne peut être déduite"},
    {true, kDxy, "DXY (direction du vent le plus fort) : la direction du vent ne peut être déduite"},
    {false, kSigma, "SIGMA (fraction d'insolation) : l'état du ciel ne peut être déduit"},
}};

// The value and its bit are set together, so a column marked as measured has its value.
void Put(TStationDay& day, TStationColumn column, std::int32_t value) {
    day.Values[static_cast<std::size_t>(column)] = value;
    day.Measured |= 1u << static_cast<unsigned>(column);
}

} // namespace

TStationInputs TMeteoFranceFiles::Result(const std::string& shownInputs) {
    // This comes first because an asked station that was not found leaves Kept_ empty, and the
    // more general message further down would hide the list of stations.
    if (Asked_ && !Stations_.contains(*Asked_))
        Refuse(shownInputs, "la station " + MeteoFranceStation(*Asked_) +
                                " n'est dans aucun fichier ; stations trouvées : " + StationList());
    if (Several_)
        Refuse(shownInputs, "fichiers de " + std::to_string(Stations_.size()) + " stations : " + StationList() +
                                " ; choisir l'une d'elles (--station NUM_POSTE)");
    if (!Kept_)
        throw TStationFileError(shownInputs, 0, "aucun jour de station dans les fichiers de Météo-France");
    const std::int32_t number = *Kept_;
    const std::string station = "la station " + MeteoFranceStation(number) + " (" + Stations_[number] + ")";
    // Checked before the sorting and the comparison of periods, which take the first and last day
    // of both lists.
    if (Base_.empty() || Other_.empty())
        throw TStationFileError(
            shownInputs, 0,
            station + " n'est dans aucun fichier " +
                std::string(KindName(Base_.empty() ? TMeteoFranceKind::Base : TMeteoFranceKind::Other)) +
                " ; il faut les deux fichiers de la paire, RR-T-Vent (pluie, températures, "
                "vent) et autres-parametres (insolation, humidité, pression)");
    const auto where = [this](const TDay& day) { return Files_[day.File].Shown; };
    // What follows relies on both lists being in date order with each date once: the first and
    // last days, the merge, and the counts of doubtful values.
    SortDays(Base_, where, number);
    SortDays(Other_, where, number);

    // The union of the measured bits of each kind. Doubtful values have already lost theirs, so a
    // column with nothing but doubtful values counts as lacking.
    std::uint32_t any[2] = {0, 0};
    for (const TDay& day : Base_)
        any[0] |= day.Measured;
    for (const TDay& day : Other_)
        any[1] |= day.Measured;
    // The lacking fields are gathered into one message, so the user learns of them together.
    std::string lacking;
    for (const TNeeded& needed : kNeeded)
        if ((any[needed.Base ? 0 : 1] >> needed.Field & 1u) == 0)
            lacking += (lacking.empty() ? "il manque " : " ; il manque ") + std::string(needed.Text);
    if (!lacking.empty())
        throw TStationFileError(shownInputs, 0, station + " : " + lacking);
    // The two periods must overlap, by a single day at least; days outside the common part are
    // still kept, with the columns their own kind gives.
    if (Base_.back().Date < Other_.front().Date || Other_.back().Date < Base_.front().Date)
        throw TStationFileError(shownInputs, 0,
                                "les périodes des deux fichiers de " + station +
                                    " ne se rejoignent pas : RR-T-Vent du " + DateText(Base_.front().Date) + " au " +
                                    DateText(Base_.back().Date) + ", autres-parametres du " +
                                    DateText(Other_.front().Date) + " au " + DateText(Other_.back().Date));

    TStationInputs read;
    read.Source = std::string(kMeteoFranceSource);
    TStationRecord& record = read.Record;
    record.Station = number;
    record.Source = TRecordSource::MeteoFrance;
    if (Place_) {
        record.Name = Place_->Name;
        record.Latitude = Place_->Latitude;
        record.Longitude = Place_->Longitude;
        record.Altitude = Place_->Altitude;
    }
    // A lower bound: the record has more days than the longer list when each list has dates the
    // other lacks.
    record.Days.reserve(std::max(Base_.size(), Other_.size()));
    // A merge of two sorted lists: each turn takes the smaller of the next dates and moves on in
    // each list that has it. Base days 1 and 2 with other days 2 and 3 give three days, the second
    // with columns from both.
    std::size_t b = 0;
    std::size_t o = 0;
    std::optional<std::size_t> yesterday; // the base day before, when it is the calendar's day before
    while (b < Base_.size() || o < Other_.size()) {
        // A list that is used up stands at INT32_MAX, so the other gives the date; the loop's
        // condition keeps both from being used up here.
        const std::int32_t date =
            std::min(b < Base_.size() ? Base_[b].Date : INT32_MAX, o < Other_.size() ? Other_[o].Date : INT32_MAX);
        TStationDay day;
        day.Year = date / 10000;
        day.Month = date / 100 % 100;
        day.Day = date % 100;
        // The RR of 20230101 becomes the rain of 20230102, even if only the other kind has that
        // day. The first day, a day after a gap in Base_, and one whose day before lacks RR get no
        // rain.
        if (yesterday && Base_[*yesterday].Date == DayBefore(date) && Has(Base_[*yesterday], kRr))
            Put(day, TStationColumn::Rh, Base_[*yesterday].Values[kRr]);
        if (b < Base_.size() && Base_[b].Date == date) {
            const TDay& base = Base_[b];
            // The RR-T-Vent line is the one kept for a day both kinds give; the other's serves
            // only when this is still 0.
            day.Line = base.Line;
            if (Has(base, kTn))
                Put(day, TStationColumn::Tn, base.Values[kTn]);
            if (Has(base, kTx))
                Put(day, TStationColumn::Tx, base.Values[kTx]);
            if (Has(base, kTm))
                Put(day, TStationColumn::Tg, base.Values[kTm]);
            else if (Has(base, kTntxm))
                Put(day, TStationColumn::Tg, base.Values[kTntxm]);
            if (Has(base, kFfm))
                Put(day, TStationColumn::Fg, base.Values[kFfm]);
            // The strongest wind's direction; a day whose strongest wind
            // is 0, or its direction 0, is calm.
            if (Has(base, kFxy) && base.Values[kFxy] == 0)
                Put(day, TStationColumn::Ddvec, 0);
            else if (Has(base, kDxy))
                Put(day, TStationColumn::Ddvec, base.Values[kDxy]);
            // Set after the rain was taken above, so a day cannot receive its own RR; `yesterday`
            // gets this day's index, then `b` moves on.
            yesterday = b++;
        }
        // INST of 100 minutes becomes (100 + 3) / 6 = 17, that is 1.7 h, and 1440 becomes 240. A
        // value outside 0 to 1440 is left as not measured and does not refuse the file.
        if (o < Other_.size() && Other_[o].Date == date) {
            const TDay& other = Other_[o];
            if (day.Line == 0)
                day.Line = other.Line;
            // For this source the Ng column carries the percentage of sunshine, not a cloud cover
            // of 0 to 9: code that reads it must take account of the record's source.
            if (Has(other, kSigma))
                Put(day, TStationColumn::Ng, other.Values[kSigma]);
            if (Has(other, kUm))
                Put(day, TStationColumn::Ug, other.Values[kUm]);
            // Minutes to tenths of an hour, halves up; a day's sunshine
            // is within 24 h.
            if (Has(other, kInst) && other.Values[kInst] >= 0 && other.Values[kInst] <= 1440)
                Put(day, TStationColumn::Sq, (other.Values[kInst] + 3) / 6);
            // Already in tenths of hPa, the column's unit: "1013.2" was read as 10132.
            if (Has(other, kPmerm))
                Put(day, TStationColumn::Pg, other.Values[kPmerm]);
            ++o;
        }
        record.Days.push_back(day);
    }

    // The files that gave the station's days, RR-T-Vent first, each kind
    // in the order of its days: the same files give the same station.txt
    // whatever their order.
    std::vector<const TFile*> used;
    // The pointers stay valid because Files_ does not change from here on.
    for (const TFile& file : Files_)
        if (file.Days > 0)
            used.push_back(&file);
    std::sort(used.begin(), used.end(), [](const TFile* a, const TFile* c) {
        // Putting RR-T-Vent first relies on Base being the smaller enumerator of TMeteoFranceKind.
        // The name settles files that begin on the same day.
        return std::tuple(a->Kind, a->FirstDate, a->Shown) < std::tuple(c->Kind, c->FirstDate, c->Shown);
    });
    for (const TFile* file : used)
        read.Files.push_back(file->Shown);
    // Counted after SortDays, so a day found in two files adds its doubtful values once.
    std::array<std::size_t, 8> doubtful[2] = {};
    for (const TDay& day : Base_)
        for (std::size_t k = 0; k < kMeteoFranceBaseFields.size(); ++k)
            doubtful[0][k] += day.Doubtful >> k & 1u;
    for (const TDay& day : Other_)
        for (std::size_t k = 0; k < kMeteoFranceOtherFields.size(); ++k)
            doubtful[1][k] += day.Doubtful >> k & 1u;
    // Elements names the fields measured at least once, Suspect those with values set aside and
    // how many. A field may be in both, or only in Suspect when each value it had was doubtful.
    for (std::size_t k = 0; k < kMeteoFranceBaseFields.size(); ++k) {
        if ((any[0] >> k & 1u) != 0)
            read.Elements.emplace_back(kMeteoFranceBaseFields[k]);
        if (doubtful[0][k] > 0)
            read.Suspect.push_back({std::string(kMeteoFranceBaseFields[k]), doubtful[0][k]});
    }
    for (std::size_t k = 0; k < kMeteoFranceOtherFields.size(); ++k) {
        if ((any[1] >> k & 1u) != 0)
            read.Elements.emplace_back(kMeteoFranceOtherFields[k]);
        if (doubtful[1][k] > 0)
            read.Suspect.push_back({std::string(kMeteoFranceOtherFields[k]), doubtful[1][k]});
    }
    read.Conventions = MeteoFranceConventions();
    return read;
}

// The user reads these sentences as the account of what Result does, so a change to a rule there
// must be made here too. The sky percentages come from kSunshineSkyThresholds and follow it; the
// wind limits are written out by hand.
std::vector<std::string> MeteoFranceConventions() {
    const auto percent = [](std::size_t k) { return std::to_string(kSunshineSkyThresholds[k]) + " %"; };
    return {
        "Tmin, Tmax : TN, TX (°C)",
        "direction du vent : DXY, direction du vent moyen sur 10 minutes le plus fort du jour (FXY), en huit "
        "secteurs ; DXY 0 ou FXY 0 : jour calme, qui prend la direction du jour venté le plus proche",
        "classe de vent : FFM, vent moyen du jour sur 10 minutes (m/s) : faible sous 3,4 m/s, modéré jusqu'à 5,4, "
        "assez fort jusqu'à 7,9, très fort au-delà",
        "état du ciel : SIGMA, fraction d'insolation (%) : soleil à partir de " + percent(0) +
            ", peu nuageux à partir de " + percent(1) + ", nuageux à partir de " + percent(2) +
            ", très couvert en dessous (seuils choisis sur les jours du KNMI où la même fraction SP et la "
            "nébulosité NG existent, pour que chaque état y garde sa fréquence) ; un jour sans SIGMA n'a pas "
            "d'état du ciel",
        "pluie : la pluie du jour J est le RR du jour J-1 (de 06 h UTC le jour J-1 à 06 h UTC le jour J, relevé "
        "le matin du jour J), pour que la pluie du soir ne tienne aucune heure d'après le soir",
        "température moyenne : TM, sinon TNTXM (°C)",
        "humidité : UM (%), -1 quand elle n'est pas mesurée ; ensoleillement : INST (minutes, écrit en heures), "
        "-1.0 quand il n'est pas mesuré",
        "nébulosité : ces fichiers n'en donnent pas, écrite -1 (non mesurée)",
        "pression : PMERM (hPa), dans complements.csv",
        "qualité : les codes 0, 1 et 9 sont pris ; le code 2 (douteuse) et un champ vide valent non mesuré",
    };
}
