#pragma once

#include <array>
#include <functional>
#include <string>

#include <QDate>
#include <QString>
#include <QWidget>

#include "archive/StatedEvenings.h"

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// « Ce soir »: the weather of an evening the record does not hold yet, told
// by the user, as previsions-cli prevision --soir takes it. The form only
// gathers the fields: their values are read, and refused, by the same
// parser as the command's, so that the window and the command refuse the
// same evenings with the same words, each beside its field.
class TEveningPanel final : public QWidget {
public:
    TEveningPanel();

    // The date the form starts on (today) and the values of the last
    // evening stated, when there is one.
    void SetDate(const QDate& date);
    void Prefill(const TStatedEvening& evening, const std::string& separator);
    // The form as --soir's text: "date=2027-01-02 direction=1 …", the
    // values not given left out.
    std::string FieldsText() const;
    // Says what is wrong beside the field at fault (another field, or none:
    // under the form), and takes the focus there.
    void ShowFault(const std::string& field, const QString& message);
    void ClearFaults();
    // What became of the evening (kept, not kept), under the form.
    void ShowStatus(const QString& text);
    void SetBusy(bool busy);
    QDate Date() const;
    // Puts the focus on the form's first value.
    void FocusForm();

    // « Prévoir demain » was pressed.
    std::function<void()> ForecastRequested;

private:
    // The fields, in the order of the command's line.
    struct TFieldParts {
        const char* Key; // --soir's field name
        QWidget* Editor = nullptr;
        QLabel* Fault = nullptr;
    };
    enum TFieldIndex { Date_, Direction, Speed, Sky, TempMin, TempMax, Rain, Pressure, Humidity, Sunshine, kCount };

    QString Value(int field) const;
    // `label`, made and put in the grid at its place if it is not there yet.
    QLabel* Below(QLabel*& label, const QString& name, int row, int column, int span);

    std::array<TFieldParts, kCount> Fields{};
    QDateEdit* DateEdit = nullptr;
    QComboBox* DirectionChoice = nullptr;
    QComboBox* SpeedChoice = nullptr;
    QComboBox* SkyChoice = nullptr;
    QGridLayout* Grid = nullptr;
    QLabel* GeneralFault = nullptr;
    QLabel* Status = nullptr;
    QPushButton* ForecastButton = nullptr;
};
