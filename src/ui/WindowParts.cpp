#include "ui/WindowParts.h"

#include <system_error>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "data/CodeTables.h"
#include "qt/QtText.h"
#include "ui/widgets/PlainLabel.h"

namespace fs = std::filesystem;

QString Text(std::string_view text) {
    return FromUtf8(text);
}

QString ImportFileFilters() {
    // A KNMI daily record (etmgeg_NNN.txt or its zip), ECA&D element files
    // (XX_STAID000001.txt) or their zips, Météo-France's daily files of a
    // department (Q_DD_…csv.gz); the import tells the formats by their
    // contents and says what is wrong.
    return "Relevés de station KNMI, ECA&D ou Météo-France (*.txt *.zip *.csv *.csv.gz *.gz);;Tous les fichiers (*)";
}

QString MonthYear(std::int32_t month, const std::string& year) {
    return Text(MonthMenuCaption(month)) + " " + Text(year);
}

QString Relative(const fs::path& folder, const fs::path& file) {
    std::error_code error;
    const fs::path relative = fs::relative(file, folder, error);
    return Text(error || relative.empty() ? file.string() : relative.string());
}

TCalendarDate DateOf(const QDate& date) {
    return {date.year(), date.month(), date.day()};
}

QDate QDateOf(const TCalendarDate& date) {
    return QDate(date.Year, date.Month, date.Day);
}

QLabel* NamedLabel(const QString& name, bool wrapped) {
    QLabel* label = wrapped ? new QLabel : new TPlainLabel;
    label->setObjectName(name);
    label->setWordWrap(wrapped);
    return label;
}

QPushButton* Button(const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    // Read without its shortcut's mark, nor the dots that promise a dialog.
    QString spoken = caption;
    spoken.remove(QChar(0x2026)).replace("&&", QChar(0x1)).remove('&').replace(QChar(0x1), '&');
    button->setAccessibleName(spoken);
    return button;
}

QProgressBar* ProgressBar(const QString& name, const QString& accessibleName) {
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setAccessibleName(accessibleName);
    return bar;
}

QPushButton* CancelButton(const QString& name, const QString& accessibleName) {
    QPushButton* button = Button(name, "A&nnuler");
    button->setAccessibleName(accessibleName);
    return button;
}

QPlainTextEdit* ReadOnlyText(const QString& name, const QString& accessibleName) {
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setAccessibleName(accessibleName);
    return edit;
}
