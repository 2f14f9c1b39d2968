#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// The frame of the app's small modal dialogs: a title, a column of content and a row of
/// actions at the bottom right, the filled one last and default (Enter), Esc as Cancel.
class FormDialog : public QDialog {
    Q_OBJECT

public:
    /// `width`: the content column's width.
    FormDialog(const QString &objectName, int width, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    /// As narrow as the column and the actions allow, as tall as the texts need at that width.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    /// A change of content resizes the dialog to fit it.
    bool event(QEvent *event) override;
    /// The title shown at the top and as the window's title.
    void setTitle(const QString &title);
    /// Where the dialog's content goes, under the title.
    [[nodiscard]] QVBoxLayout *body() const { return body_; }
    /// The width of the content column.
    [[nodiscard]] int columnWidth() const { return width_; }
    /// Appends a text button to the actions.
    QPushButton *addTextAction(const QString &objectName, const QString &text);
    /// Appends the filled button, which Enter presses.
    QPushButton *addFilledAction(const QString &objectName, const QString &text,
                                 bool danger = false);
    /// `zh` or `en`, or `en` translated, for this dialog's language.
    [[nodiscard]] QString text(const char *zh, const char *en) const;

private:
    QLabel *title_;
    QVBoxLayout *body_;
    QHBoxLayout *actions_;
    int width_;
};
