#pragma once

#include "recording/saved_recording.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

/// The recordings page's list: one row per saved recording in the library's order (newest
/// first); a row whose day differs from the row above it carries that day as its heading.
class RecordingListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        /// The day text (2025-03-01) when the row starts a day, else "".
        HeadingRole = Qt::UserRole + 1,
        StationNameRole,
        /// The last component of the file's path.
        FileNameRole,
        BytesRole,
        SecondsRole,
        FileRole,
    };

    explicit RecordingListModel(QObject *parent = nullptr);

    void setRecordings(QList<SavedRecording> recordings);
    [[nodiscard]] const QList<SavedRecording> &recordings() const { return recordings_; }
    [[nodiscard]] const SavedRecording &recording(int row) const { return recordings_.at(row); }

    /// The row of `file`, else the first row of `day`, else -1.
    [[nodiscard]] int rowFor(const QString &file, const QString &day) const;
    /// The day text of row `row`.
    [[nodiscard]] const QString &day(int row) const { return days_.at(row); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SavedRecording> recordings_;
    QStringList days_;
    QStringList fileNames_;
};
