#pragma once

#include <string>
#include <string_view>

#include <QString>

// The program's texts are UTF-8 everywhere but in Qt's own calls: these are
// the two crossings, shared by the window and previsions-cli.

inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) {
    return text.toStdString();
}
