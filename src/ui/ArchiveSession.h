#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
    // What was asked of the archive's content while it was read (a forecast,
    // a bilan), done once it is; dropped with an archive no longer read. A
    // queue of work, not of what the session is: kept even by the tabs'
    // read-only view of it.
    mutable std::vector<std::function<void()>> WhenLoaded;
    std::function<std::string()> DecimalSeparator;
    TTaskRunner* Tasks = nullptr;
    // Today, as the user's clock says it: the evening « Ce soir » states by
    // default, and what makes a record old.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    std::string Separator() const { return DecimalSeparator(); }
    // Keeps `action` for once the archive is read, when it is being read.
    bool AfterLoading(std::function<void()> action) const {
        if (!Loading)
            return false;
        WhenLoaded.push_back(std::move(action));
        return true;
    }
};
