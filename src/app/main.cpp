#include <QApplication>

#include "ui/functionsfinal.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TForm1 form;
    form.show();
    return QApplication::exec();
}
