#pragma once

#include <QCoroTask>
#include <QString>

class PreferencesStore;

/// Removes what a retired feature left behind: its preference and, in the application-support
/// folder, its model folder and audio file. Fails on the first step that fails; the next start
/// tries again. Absent items are no failure.
QCoro::Task<> removeRetiredFeatureData(QString supportFolder, PreferencesStore &preferences);
