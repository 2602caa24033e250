#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <QDate>
#include <QString>

#include "data/Calendar.h"
#include "forecast/ArchiveForecast.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// What the archive window's rooms share: the French texts at Qt's border,
// the dates, and the controls made the same way everywhere.

// What the window forecasts by: previsions-cli prevision's own default.
inline constexpr TForecastMethod kWindowMethod = TForecastMethod::Default;
// What the window's forecast depends on beside the archive's files: its
// method and the decimal separator its texts are written with.
inline std::string OpeningContext(const std::string& separator) {
    return "fenetre " + std::to_string(static_cast<int>(kWindowMethod)) + ' ' + separator;
}

QString Text(std::string_view text);
// What the import's file dialogs offer: the files previsions-cli import reads.
QString ImportFileFilters();
// "février 2025".
QString MonthYear(std::int32_t month, const std::string& year);
// A file of the archive relative to its folder, as the user knows it.
QString Relative(const std::filesystem::path& folder, const std::filesystem::path& file);
TCalendarDate DateOf(const QDate& date);
QDate QDateOf(const TCalendarDate& date);

// Plain text, not selectable: a selectable label lays its text out as a
// whole document, and a wrapped one again for every width its layout tries,
// which together cost more than the rest of the window's start. Only long
// texts wrap. A screen reader reads its text: it has no accessible name
// that would hide it.
QLabel* NamedLabel(const QString& name, bool wrapped = false);
// A button whose caption holds its shortcut letter ("&Prévoir").
QPushButton* Button(const QString& name, const QString& caption);
QProgressBar* ProgressBar(const QString& name, const QString& accessibleName);
// A cancel button for one task: its caption is the same everywhere, its
// accessible name says what it stops.
QPushButton* CancelButton(const QString& name, const QString& accessibleName);
QPlainTextEdit* ReadOnlyText(const QString& name, const QString& accessibleName);
