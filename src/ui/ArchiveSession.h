#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDate>
#include <QString>

#include "ui/ArchiveContent.h"
#include "ui/TaskRunner.h"

// What the archive window's tabs share: the archive open, what was read of
// it, and the runner of their background work.
struct TArchiveSession {
    QString Folder;
    std::shared_ptr<const TArchiveContent> Content;
    // Changes with each archive opened: drops the results of work on an
    // archive no longer shown.
    std::uint64_t Generation = 0;
    bool Loading = false;
    std::function<std::string()> DecimalSeparator;
    TTaskRunner* Tasks = nullptr;
    // Today, as the user's clock says it: the evening « Ce soir » states by
    // default, and what makes a record old.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    std::string Separator() const { return DecimalSeparator(); }
};
