#pragma once

#include <QStyledItemDelegate>

/// Paints one entry of the recordings list: the day heading when the entry starts a day, then a
/// card with an audio-file icon, the station name, the file name, the size (and length), and a
/// delete button at its end.
class RecordingRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kMaxCardWidth = 720;

    explicit RecordingRowDelegate(QObject *parent = nullptr);

    /// The card of an entry painted into `row`.
    [[nodiscard]] static QRect cardRect(const QRect &row, bool heading);
    /// The delete button of an entry painted into `row`.
    [[nodiscard]] static QRect deleteRect(const QRect &row, bool heading);
    /// The size line: megabytes with two decimals and " MB", then the seconds when there are
    /// any, in the language of `context`.
    [[nodiscard]] static QString sizeText(const QObject *context, qint64 bytes, qint64 seconds);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};
