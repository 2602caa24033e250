/*
 * Builds a ten-field form from one table and turns what is entered in it into a line of key=value
 * pairs. The constructor fills the Fields array in the table's order, and reading, prefilling and
 * fault display then find each editor, key and fault label through that array. Prefill writes a
 * stated evening into the editors, FieldsText reads them back through Value, and ShowFault matches
 * a key to the field it must mark. No number is checked here: the text goes out as typed. Pressing
 * the button only calls ForecastRequested; faults, status and the busy state come back through the
 * public methods.
 */
#include "ui/EveningPanel.h"

#include <cstdint>
#include <optional>

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/CodeTables.h"
#include "qt/QtText.h"
#include "ui/WindowParts.h"
#include "ui/widgets/CodeChoice.h"
#include "ui/widgets/PlainLabel.h"

namespace {

// One field of the form: its caption, what a screen reader calls it, its
// unit; its place in the grid, four fields a row.
struct TFieldRow {
    // Written before the "=" by FieldsText and compared with the name given to ShowFault, so a
    // changed spelling here breaks both the text sent and the placing of faults.
    const char* Key;
    const char* Name; // object name
    const char* Caption;
    const char* Accessible;
    // An empty string means that no unit label is made.
    const char* Unit;
};

// The rows must stay in the order of TFieldIndex: the constructor and ShowFault index this table
// with those values, so a row moved alone would give an editor another field's key and caption.
constexpr TFieldRow kRows[] = {
    {"date", "SoirDate", "Date :", "Date du soir", ""},
    {"direction", "SoirDirection", "Direction :", "Direction du vent du soir", ""},
    {"vitesse", "SoirVitesse", "Vitesse :", "Vitesse du vent du soir", ""},
    {"ciel", "SoirCiel", "Ciel :", "État du ciel du soir", ""},
    {"tmin", "SoirTmin", "T° min :", "Température minimale du jour, en degrés Celsius", "°C"},
    {"tmax", "SoirTmax", "T° max :", "Température maximale du jour, en degrés Celsius", "°C"},
    {"pluie", "SoirPluie", "Pluie :", "Pluie du jour, en millimètres", "mm"},
    {"pression", "SoirPression", "Pression :", "Pression au niveau de la mer, en hectopascals (facultative)", "hPa"},
    {"humidite", "SoirHumidite", "Humidité :", "Humidité relative moyenne, en pour cent (facultative)", "%"},
    {"insolation", "SoirInsolation", "Insolation :", "Durée d'ensoleillement, en heures (facultative)", "h"},
};

template <class Table> void FillCodes(QComboBox* choice) {
    // Codes start at 1 and run to the table's size. Each is stored as decimal text in the item's
    // data, the form in which Prefill looks it up and Value returns it.
    for (std::int32_t code = 1; code <= static_cast<std::int32_t>(Table::Rows.size()); ++code)
        choice->addItem(Text(MenuCaption<Table>(code)), QString::number(code));
}

QLabel* FaultLabel(const QString& name) {
    QLabel* label = NamedLabel(name, true);
    label->setStyleSheet("color: #b00000");
    label->hide();
    return label;
}

// A number as the user would type it, with the window's separator.
QString NumberText(double value, const std::string& separator) {
    // QString::number writes a "." whatever the locale, so the replacement is enough: 12.5 with
    // "," gives "12,5". Eight significant digits are kept and trailing zeros dropped, so 12.0
    // gives "12".
    return QString::number(value, 'g', 8).replace('.', Text(separator));
}

} // namespace

// A heading rather than a group box: its frame costs as much to paint as the
// figures below.
TEveningPanel::TEveningPanel() {
    setObjectName("CeSoir");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel("Ce soir : le temps d'un soir que le relevé n'a pas encore");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->setVerticalSpacing(2);
    DateEdit = new QDateEdit;
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat("dd/MM/yyyy");
    // The sky's long names would widen the form past the window.
    DirectionChoice = new TCodeChoice(7);
    FillCodes<TWindDirection>(DirectionChoice);
    // Calm has no number in the list: its data is the word itself, which Prefill chooses for
    // direction 0 and FieldsText sends as "direction=calme".
    DirectionChoice->addItem("calme", "calme");
    SpeedChoice = new TCodeChoice(7);
    FillCodes<TWindSpeed>(SpeedChoice);
    SkyChoice = new TCodeChoice(7);
    FillCodes<TSkyState>(SkyChoice);
    for (int field = 0; field < kCount; ++field) {
        const TFieldRow& row = kRows[field];
        QWidget* editor = nullptr;
        // Every field from TempMin on takes the default branch and gets a QLineEdit; Prefill's
        // static_cast relies on this.
        switch (field) {
        case Date_:
            editor = DateEdit;
            break;
        case Direction:
            editor = DirectionChoice;
            break;
        case Speed:
            editor = SpeedChoice;
            break;
        case Sky:
            editor = SkyChoice;
            break;
        default:
            editor = new QLineEdit;
            break;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("-00000,0"));
        editor->setObjectName(row.Name);
        editor->setAccessibleName(row.Accessible);
        // Plain labels, laid out once: the form's sixteen captions and units
        // cost the window's start less than as many QLabels.
        auto* caption = new TPlainLabel;
        caption->setText(row.Caption);
        caption->setBuddy(editor);
        Fields[static_cast<std::size_t>(field)] = {row.Key, editor, nullptr};
        auto* place = new QHBoxLayout;
        place->addWidget(editor);
        if (*row.Unit) {
            auto* unit = new TPlainLabel;
            unit->setText(row.Unit);
            place->addWidget(unit);
        }
        place->addStretch();
        // A field takes two columns, caption then editor, and two grid rows, the odd one kept for
        // its fault. Rain, field 6, has its caption at row 2, column 4, its editor at column 5 and
        // its fault on row 3.
        const int gridRow = 2 * (field / 4);
        const int gridColumn = 2 * (field % 4);
        grid->addWidget(caption, gridRow, gridColumn);
        grid->addLayout(place, gridRow, gridColumn + 1);
    }
    ForecastButton = Button("PrevoirDemain", "Pré&voir demain");
    // The last two fields fill only columns 0 to 3 of row 4, which leaves columns 6 and 7 free for
    // the button.
    grid->addWidget(ForecastButton, 4, 6, 1, 2);
    Grid = grid;
    // The callback is looked up at each click, so it may be set after construction; while it is
    // empty a click does nothing.
    connect(ForecastButton, &QPushButton::clicked, this, [this] {
        if (ForecastRequested)
            ForecastRequested();
    });
}

void TEveningPanel::SetDate(const QDate& date) {
    DateEdit->setDate(date);
}

void TEveningPanel::Prefill(const TStatedEvening& evening, const std::string& separator) {
    const auto choose = [](QComboBox* choice, const QString& value) {
        const int index = choice->findData(value);
        // A code that is not in the list leaves the current choice as it was.
        if (index >= 0)
            choice->setCurrentIndex(index);
    };
    choose(DirectionChoice, evening.Direction == 0 ? QString("calme") : QString::number(evening.Direction));
    choose(SpeedChoice, QString::number(evening.Speed));
    choose(SkyChoice, QString::number(evening.Sky));
    const auto put = [&](int field, std::optional<double> value) {
        // A value the evening does not have empties its field, so nothing typed earlier remains
        // there.
        static_cast<QLineEdit*>(Fields[static_cast<std::size_t>(field)].Editor)
            ->setText(value ? NumberText(*value, separator) : QString());
    };
    put(TempMin, evening.TempMin);
    put(TempMax, evening.TempMax);
    put(Rain, evening.Rain);
    put(Pressure, evening.Pressure);
    put(Humidity, evening.Humidity);
    put(Sunshine, evening.Sunshine);
}

QString TEveningPanel::Value(int field) const {
    QWidget* editor = Fields[static_cast<std::size_t>(field)].Editor;
    if (auto* choice = qobject_cast<QComboBox*>(editor))
        return choice->currentData().toString();
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return edit->text().trimmed();
    // Only the date editor is neither a combo box nor a QLineEdit. Its value goes out in ISO form,
    // 2027-01-02, though the form displays 02/01/2027.
    return DateEdit->date().toString(Qt::ISODate);
}

std::string TEveningPanel::FieldsText() const {
    QString text;
    for (int field = 0; field < kCount; ++field) {
        QString value = Value(field);
        if (value.isEmpty())
            continue;
        // A space would end the value on the command's line: a no-break
        // space in its place keeps the value whole, so that the parser
        // refuses it as typed ("3 5" is no number) rather than read "3".
        for (QChar& character : value)
            if (character.isSpace())
                character = QChar(0x00A0);
        text += QString(text.isEmpty() ? "" : " ") + Fields[static_cast<std::size_t>(field)].Key + "=" + value;
    }
    return ToUtf8(text);
}

QLabel* TEveningPanel::Below(QLabel*& label, const QString& name, int row, int column, int span) {
    // Made when first needed: the labels of faults not made cost the
    // window's start nothing.
    if (!label) {
        // The pointer is taken by reference so that the new label is stored in the caller's member
        // and found again next time. The status label alone is made without the fault style.
        label = name == "SoirGarde" ? NamedLabel(name, true) : FaultLabel(name);
        Grid->addWidget(label, row, column, 1, span);
    }
    return label;
}

void TEveningPanel::ClearFaults() {
    for (TFieldParts& parts : Fields) {
        if (parts.Fault) {
            parts.Fault->clear();
            parts.Fault->hide();
        }
        // Cleared even where no fault label exists, so that a screen reader no longer hears an old
        // message.
        parts.Editor->setAccessibleDescription({});
    }
    if (GeneralFault) {
        GeneralFault->clear();
        GeneralFault->hide();
    }
}

void TEveningPanel::ShowFault(const std::string& field, const QString& message) {
    // Clearing first leaves at most one fault on show, whether beside a field or under the form.
    ClearFaults();
    for (int index = 0; index < kCount; ++index) {
        TFieldParts& parts = Fields[static_cast<std::size_t>(index)];
        if (field != parts.Key)
            continue;
        // For "pluie", index 6, the label SoirPluieErreur goes to row 3, column 4, and spans the
        // caption and the editor.
        QLabel* label =
            Below(parts.Fault, QString(kRows[index].Name) + "Erreur", 2 * (index / 4) + 1, 2 * (index % 4), 2);
        label->setText(message);
        label->show();
        parts.Editor->setAccessibleDescription(message);
        parts.Editor->setFocus();
        return;
    }
    // Reached when the name matches no key, an empty name included. Row 6 lies below the last
    // fields' fault row, 5, and the label spans all eight columns.
    QLabel* label = Below(GeneralFault, "SoirErreur", 6, 0, 8);
    label->setText(message);
    label->show();
}

void TEveningPanel::ShowStatus(const QString& text) {
    // An empty status needs no label, so none is made just to be hidden.
    if (text.isEmpty() && !Status)
        return;
    QLabel* label = Below(Status, "SoirGarde", 7, 0, 8);
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void TEveningPanel::SetBusy(bool busy) {
    // Only the button is disabled; the fields can still be edited meanwhile.
    ForecastButton->setEnabled(!busy);
}

QDate TEveningPanel::Date() const {
    return DateEdit->date();
}

void TEveningPanel::FocusForm() {
    DirectionChoice->setFocus();
}
