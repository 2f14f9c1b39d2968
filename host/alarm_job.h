#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// One alarm's job: started once a year at the alarm's next ring time (local month, day, hour
/// and minute), running the program with the alarm's launch arguments.
struct AlarmJob {
    QString label;
    QStringList programArguments;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    QString processType = QStringLiteral("Interactive");

    /// The job as an XML property list: Label, ProgramArguments, StartCalendarInterval (Month,
    /// Day, Hour, Minute) and ProcessType. Throws std::runtime_error when it cannot be written.
    [[nodiscard]] QByteArray toPropertyList() const;
};
