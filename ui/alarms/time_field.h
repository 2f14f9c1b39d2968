#pragma once

#include <QLineEdit>
#include <QTime>

#include <optional>

/// A time of day, typed as text on the clock of the field's locale: "6:05 AM" where the locale
/// counts twelve hours, "06:05" where it counts twenty-four. What is typed is read as a whole, on
/// either clock and with or without the half of the day; Up and Down step the hour, the minute or
/// the half of the day under the cursor.
class TimeField : public QLineEdit {
    Q_OBJECT

public:
    explicit TimeField(QTime time, QWidget *parent = nullptr);

    /// The time the text names; the last time shown while it names none.
    [[nodiscard]] QTime time() const;
    /// Whether the text names a time.
    [[nodiscard]] bool hasTime() const;
    void setTime(QTime time);

    /// The locale's own short time format, to the minute.
    [[nodiscard]] static QString displayFormat(const QLocale &locale);
    /// The time `text` names for `locale`: hours and minutes apart ("6:05", "18.05", "6 h 05")
    /// or run together ("605", "1805"), a lone hour ("6"), and the half of the day before or after
    /// them in the locale's words or in English ("AM", "p.m."); nothing when it names none.
    [[nodiscard]] static std::optional<QTime> parse(const QString &text, const QLocale &locale);

signals:
    /// The text names another time, or none.
    void timeEdited();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// Moves the part of the time under the cursor by `steps`, wrapping round the day.
    void step(int steps);

    QTime shown_;
};
