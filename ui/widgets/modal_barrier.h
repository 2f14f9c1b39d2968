#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;

/// The barrier behind a dialog that a click outside closes. While the dialog is shown it covers
/// the window the dialog belongs to: that window takes no click, wheel or key, and a click on it
/// rejects the dialog. The dialog is shown non-modal (show(), not open() or exec()): Qt drops the
/// clicks on a window that a modal dialog blocks before anything can see them. The barrier is
/// made by the dialog, which it watches, and is deleted with it.
class ModalBarrier : public QWidget {
    Q_OBJECT

public:
    /// `dialog` has a parent, whose window the barrier covers.
    explicit ModalBarrier(QDialog &dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void cover();
    void uncover();

    QPointer<QDialog> dialog_;
    /// The dialog as the event filter sees it: while it is destroyed, its QWidget part still
    /// sends events after its QDialog part has gone, so it is never cast back to a QDialog.
    const QObject *watched_;
    /// Where the keyboard was in the covered window; it goes back there.
    QPointer<QWidget> focusBefore_;
};
