#pragma once

#include <QWidget>

#include <nlohmann/json.hpp>

class QToolButton;
class AlarmSwitch;

/// One alarm (or one recording schedule) of the Alarms tab: a delete button, the time with the
/// station's name above the schedule, and a switch. A click on the row, Enter or Space opens its
/// editor.
class AlarmRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 72;

    explicit AlarmRow(QWidget *parent = nullptr);

    /// Shows `alarm` (kept as a copy; a recording schedule's record for its rows) with its two
    /// lines of text.
    void setContent(const nlohmann::ordered_json &alarm, const QString &title,
                    const QString &subtitle, bool enabled);
    void setDeleteToolTip(const QString &text);

    [[nodiscard]] const nlohmann::ordered_json &alarm() const { return alarm_; }
    [[nodiscard]] const QString &title() const { return title_; }
    [[nodiscard]] const QString &subtitle() const { return subtitle_; }
    [[nodiscard]] QToolButton *deleteButton() const { return delete_; }
    [[nodiscard]] AlarmSwitch *enabledSwitch() const { return switch_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void opened();
    void deleteRequested();
    /// The user turned the switch.
    void enabledToggled(bool enabled);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QRect textRect() const;
    void refreshToolTip();

    nlohmann::ordered_json alarm_;
    QString title_;
    QString subtitle_;
    QToolButton *delete_;
    AlarmSwitch *switch_;
    bool hovered_ = false;
    bool pressed_ = false;
};
