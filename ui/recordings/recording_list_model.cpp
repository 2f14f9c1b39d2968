/*
 * Keeps the recordings together with two lists derived from them, the day texts and the bare file
 * names. The three share their indexes, and setRecordings() replaces them inside one model reset,
 * so data() can look a row up without working anything out while painting.
 */
#include "ui/recordings/recording_list_model.h"

#include "recording/recording_library.h"

RecordingListModel::RecordingListModel(QObject *parent) : QAbstractListModel(parent) {
}

void RecordingListModel::setRecordings(QList<SavedRecording> recordings) {
    beginResetModel();
    recordings_ = std::move(recordings);
    days_.clear();
    fileNames_.clear();
    days_.reserve(recordings_.size());
    fileNames_.reserve(recordings_.size());
    for (const SavedRecording &recording : recordings_) {
        days_.append(recordingDate(recording.startedAt));
        // "rec/a.aac" has its last slash at 3, so mid(4) gives "a.aac"; without a slash, -1 + 1 =
        // 0 keeps the whole string.
        fileNames_.append(recording.file.mid(recording.file.lastIndexOf(QLatin1Char('/')) + 1));
    }
    endResetModel();
}

int RecordingListModel::rowFor(const QString &file, const QString &day) const {
    // With no match find_if() returns the end, which makes the distance equal to the size and
    // leads on to the search by day.
    const qsizetype byFile = std::find_if(recordings_.cbegin(), recordings_.cend(),
                                          [&](const SavedRecording &r) { return r.file == file; }) -
                             recordings_.cbegin();
    if (byFile < recordings_.size()) {
        return static_cast<int>(byFile);
    }
    return static_cast<int>(days_.indexOf(day));
}

int RecordingListModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(recordings_.size());
}

QVariant RecordingListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= recordings_.size()) {
        return {};
    }
    const int row = index.row();
    const SavedRecording &recording = recordings_.at(row);
    switch (role) {
    case HeadingRole:
        // Headings follow the list's order; they never re-sort it.
        return row == 0 || days_.at(row - 1) != days_.at(row) ? days_.at(row) : QString();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case StationNameRole:
        return recording.stationName;
    case FileNameRole:
        return fileNames_.at(row);
    case BytesRole:
        return QVariant::fromValue<qint64>(recording.bytes);
    case SecondsRole:
        return QVariant::fromValue<qint64>(recording.seconds);
    case FileRole:
        return recording.file;
    default:
        return {};
    }
}
