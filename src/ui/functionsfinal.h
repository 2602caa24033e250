#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <QMainWindow>

#include "data/ProgramState.h"
#include "forecast/RandomSource.h"

class QEvent;
class QMenuBar;
class QPushButton;
class TClientArea;
class TMemo;

// The one main window, Form1: the menu bar records yesterday's weather and
// the month, the three buttons load the month, show the next record and make
// the day's forecast. The window owns the program's whole state.
class TForm1 final : public QMainWindow {
    Q_OBJECT

public:
    // Where the user's decimal separator is read: at start-up and again at
    // every locale change.
    using TSeparatorSource = std::function<std::string()>;

    explicit TForm1(TSeparatorSource separatorSource, QWidget* parent = nullptr);
    ~TForm1() override;

    // The handlers catch nothing: the guard every event goes through shows
    // what escapes them, and the state keeps what they did up to the error.
    void Button1Click(); // "contact base de donnée": loads the month's file
    void Button2Click(); // "visualisation données pour la prévision": the next record
    void Button3Click(); // "Prévision du jour": the chart, then the report

    const TProgramState& ProgramState() const { return State; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct TControlRow;
    static std::span<const TControlRow> ControlTable();

    void BuildControls();
    void BuildMenus();
    void Handle(void (TForm1::*handler)());

    TProgramState State;
    TSeparatorSource SeparatorSource;
    std::string DecimalSeparator;
    // Made at the first forecast, not at start-up.
    std::optional<TClockRandomSource> Random;

    TClientArea* ClientArea = nullptr;
    TMemo* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    TMemo* Memo2 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
};
