/*
 * Asks Qt for the system locale's decimal point and converts it to UTF-8.
 */
#include "app/SystemLocale.h"

#include <QLocale>
#include <QString>

std::string SystemDecimalSeparator() {
    return QLocale::system().decimalPoint().toStdString();
}
