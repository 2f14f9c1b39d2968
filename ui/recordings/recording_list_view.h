#pragma once

#include <QListView>

class RecordingListModel;
class RecordingRowDelegate;

/// The recordings page's scrolling list. Entries are painted only while on screen. A click or
/// Enter opens an entry; its delete button or the Delete key asks to delete it.
class RecordingListView : public QListView {
    Q_OBJECT

public:
    explicit RecordingListView(QWidget *parent = nullptr);

    [[nodiscard]] RecordingListModel *recordingModel() const { return model_; }
    /// Where the delete button of `row` is, in the viewport's coordinates.
    [[nodiscard]] QRect deleteButtonRect(int row) const;

signals:
    void openRequested(int row);
    void deleteRequested(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    RecordingListModel *model_;
    RecordingRowDelegate *delegate_;
    /// The row and part (delete button or not) a press began on; a release elsewhere does
    /// nothing.
    int pressedRow_ = -1;
    bool pressedDelete_ = false;
};
