/*
 * A line edit for a time of day that accepts loose typing and steps with the Up and Down keys. The
 * text is the working value: time() parses it on every call and falls back to shown_, the last
 * time setTime() wrote, when it cannot be read. Stepping and a locale change both go through
 * setTime(), which keeps shown_ and the text together. timeEdited is emitted for typing and
 * stepping, but not by setTime() itself.
 */
#include "ui/alarms/time_field.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

constexpr int kMaxLength = 16;
constexpr int kMinutesPerDay = 24 * 60;

enum class Part { Hour, Minute, DayHalf };

// The half-of-day words the field reads besides the locale's own, longest first so that "a.m."
// is not read as "a".
constexpr std::array kEnglishHalves{std::pair{"a.m.", false}, std::pair{"p.m.", true},
                                    std::pair{"am", false},   std::pair{"pm", true},
                                    std::pair{"a", false},    std::pair{"p", true}};

// Takes a half-of-day word from the front or the back of `text`; whether it was the afternoon.
std::optional<bool> takeDayHalf(QString &text, const QLocale &locale) {
    QList<std::pair<QString, bool>> words{{locale.amText().toLower(), false},
                                          {locale.pmText().toLower(), true}};
    for (const auto &[word, pm] : kEnglishHalves) {
        words.append({QString::fromLatin1(word), pm});
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const auto &[word, pm] : words) {
        // Every string starts with the empty string, so an empty word would match at once and put
        // any time in that half of the day.
        if (word.isEmpty()) {
            continue;
        }
        if (text.startsWith(word)) {
            text = text.mid(word.size()).trimmed();
            return pm;
        }
        if (text.endsWith(word)) {
            text.chop(word.size());
            text = text.trimmed();
            return pm;
        }
    }
    return std::nullopt;
}

} // namespace

TimeField::TimeField(QTime time, QWidget *parent) : QLineEdit(parent) {
    setMaxLength(kMaxLength);
    setTime(time);
    connect(this, &QLineEdit::textEdited, this, &TimeField::timeEdited);
}

QString TimeField::displayFormat(const QLocale &locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return format;
}

std::optional<QTime> TimeField::parse(const QString &text, const QLocale &locale) {
    QString rest = text.simplified().toLower();
    const std::optional<bool> pm = takeDayHalf(rest, locale);
    static const QRegularExpression kApart(
        QStringLiteral("^(\\d{1,2})(?:\\s*[:.h]\\s*(\\d{1,2}))?$"));
    // Three or four digits without a separator: "730" backtracks to 7 and 30, "1930" gives 19 and
    // 30. One or two digits alone are already taken as an hour by kApart.
    static const QRegularExpression kTogether(QStringLiteral("^(\\d{1,2})(\\d{2})$"));
    QRegularExpressionMatch match = kApart.match(rest);
    if (!match.hasMatch()) {
        match = kTogether.match(rest);
    }
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    int hour = match.captured(1).toInt();
    const int minute = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    if (minute > 59) {
        return std::nullopt;
    }
    if (pm) {
        if (hour < 1 || hour > 12) {
            return std::nullopt;
        }
        // The remainder turns 12 into 0 before the afternoon is added: 12 am gives 0, 12 pm gives
        // 12 and 3 pm gives 15.
        hour = hour % 12 + (*pm ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    return QTime(hour, minute);
}

QTime TimeField::time() const {
    return parse(text(), locale()).value_or(shown_);
}

bool TimeField::hasTime() const {
    return parse(text(), locale()).has_value();
}

void TimeField::setTime(QTime time) {
    // Seconds are dropped to match the display, and an invalid time becomes midnight, so time()
    // has a valid fallback.
    shown_ = time.isValid() ? QTime(time.hour(), time.minute()) : QTime(0, 0);
    setText(locale().toString(shown_, displayFormat(locale())));
}

void TimeField::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        step(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TimeField::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    // Typing replaces the whole time, as it does in a field reached with Tab.
    if (event->reason() != Qt::MouseFocusReason) {
        // After a click the cursor stays where it was put, since step() picks the part from it.
        selectAll();
    }
}

void TimeField::changeEvent(QEvent *event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        // locale() is already the new one while the text is still in the old format; if that
        // cannot be read, time() gives shown_.
        setTime(time());
    }
}

void TimeField::step(int steps) {
    // The part under the cursor: the first run of digits is the hour, the second the minute,
    // anything after them the half of the day.
    const QString shown = text();
    const int cursor = cursorPosition();
    static const QRegularExpression kDigits(QStringLiteral("\\d+"));
    QList<QRegularExpressionMatch> runs;
    for (auto it = kDigits.globalMatch(shown); it.hasNext();) {
        runs.append(it.next());
    }
    Part part = Part::Hour;
    // In "7:30 PM" the cursor positions 0 and 1 mean the hour, 2 to 4 the minute and 5 onwards the
    // half of the day.
    if (runs.size() >= 2 && cursor > runs.at(0).capturedEnd()) {
        part = cursor <= runs.at(1).capturedEnd() ? Part::Minute : Part::DayHalf;
    }
    const int perStep = part == Part::Hour ? 60 : part == Part::Minute ? 1 : 12 * 60;
    const QTime from = time();
    // C++ remainders keep the sign, hence the added day and the second remainder: 0:30 less an
    // hour is -30, then 1410, which is 23:30.
    const int minutes =
        ((from.hour() * 60 + from.minute() + steps * perStep) % kMinutesPerDay + kMinutesPerDay) %
        kMinutesPerDay;
    setTime(QTime(minutes / 60, minutes % 60));
    emit timeEdited();

    // The cursor stays on the part it stepped.
    runs.clear();
    // The runs are searched again because a step can shift them, as from 9:30 to 10:30.
    for (auto it = kDigits.globalMatch(text()); it.hasNext();) {
        runs.append(it.next());
    }
    if (part == Part::DayHalf || runs.size() < 2) {
        setCursorPosition(part == Part::DayHalf ? int(text().size()) : 0);
    } else {
        setCursorPosition(int(runs.at(part == Part::Hour ? 0 : 1).capturedEnd()));
    }
}
