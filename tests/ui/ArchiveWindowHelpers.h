#pragma once

// What the archive window's tests share: files and sample years written,
// children found by name, the texts a screen reader is given.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QAccessible>
#include <QStringList>
#include <QWidget>

#include "data/CodeTables.h"

inline constexpr int kWait = 60000; // ms: a loaded machine, an ASan build

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Year folders of the shipped sample months: synthetic, never observed.
inline void WriteSampleYears(const std::filesystem::path& archive, const std::vector<int>& years) {
    for (int year : years)
        for (const TMonthRow& row : TMonthNames::Rows)
            WriteText(archive / std::to_string(year) / std::string(row.FileName),
                      ReadText(std::filesystem::path(PREVISIONS_SOURCE_DIR) / "samples" / std::string(row.FileName)));
}

template <class T> T* Child(const QWidget& window, const char* name) {
    T* child = window.findChild<T*>(name);
    if (!child)
        qFatal("no %s", name);
    return child;
}

// Every text of the accessible tree under `node` (names, descriptions,
// values), as a screen reader is given them.
inline void CollectAccessibleTexts(QAccessibleInterface* node, QStringList& texts, int depth = 0) {
    if (!node || depth > 64)
        return;
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        if (const QString text = node->text(kind); !text.isEmpty())
            texts << text;
    for (int child = 0; child < node->childCount(); ++child)
        CollectAccessibleTexts(node->child(child), texts, depth + 1);
}

inline QStringList AccessibleTexts(QWidget& widget) {
    QStringList texts;
    CollectAccessibleTexts(QAccessible::queryAccessibleInterface(&widget), texts);
    return texts;
}
