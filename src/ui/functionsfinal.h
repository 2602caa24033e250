#pragma once

#include <QMainWindow>

// The one main window. (Placeholder until the window lands.)
class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* parent = nullptr);
};
