#pragma once

#include <cstddef>
#include <functional>

#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QStringList>

#include "ui/TaskRunner.h"

// Where a task's progress is shown: a bar in thousandths, one part of it for
// each step of a task in several (the bilan's fits, then its replay), so
// that the bar never goes backwards from one step to the next.
struct TProgressSpan {
    QPointer<QProgressBar> Bar;
    QString Format; // the step's text; "%p" is the whole task's percent
    int From = 0;   // thousandths of the bar
    int To = 1000;

    // What the step calls with its progress, from the task's thread: only a
    // change of the bar crosses to the GUI thread, so that a step a
    // millisecond floods no queue.
    std::function<void(std::size_t, std::size_t)> For(const TTaskControl& control) const;
};

// The bar busy, at 0, with the first step's text: a task begins.
void StartProgress(QProgressBar* bar, const QString& format);

// Makes the bar wide enough for the longest of its steps' texts, so that
// its text is never wrapped nor cut.
void FitProgressText(QProgressBar* bar, const QStringList& formats);
