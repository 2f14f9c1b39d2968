#pragma once

#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class HomeContext;
struct PlayerBuffer;

/// The player sheet's strip for playing live radio again: a bar over what the player keeps
/// behind the newest audio, the distance behind live, "Back to live", and a menu that keeps
/// the last minutes heard as a recording. It reads the controller once a second while shown.
class RewindBar : public QWidget {
    Q_OBJECT

public:
    /// The choices of the keep menu, in minutes; those above the buffer's minutes are left out.
    static constexpr std::array<int, 7> kKeepChoices{1, 2, 5, 10, 15, 20, 30};

    /// Spans the width it is given, its strip centred and at most `stripWidth` wide.
    RewindBar(HomeContext &home, int stripWidth, QWidget *parent = nullptr);

    /// Shown while a station is and the device keeps a buffer; the texts in the screen's
    /// language.
    void showFor(bool station);
    /// Reads the controller's buffer and shows it; the bar stays in place, disabled, while
    /// nothing is buffered yet.
    void refresh();

    [[nodiscard]] QMenu *keepMenu() const { return keepMenu_; }

    /// "-mm:ss" (or "-h:mm:ss") behind live.
    [[nodiscard]] static QString behindText(double seconds);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void showBuffer(const std::optional<PlayerBuffer> &buffer);
    void openKeepMenu();
    void keep(int minutes);

    HomeContext &home_;
    QSlider *slider_ = nullptr;
    QLabel *behind_ = nullptr;
    QPushButton *live_ = nullptr;
    QPushButton *keep_ = nullptr;
    QMenu *keepMenu_ = nullptr;
    QTimer *timer_ = nullptr;
    /// Whole minutes the buffer holds behind the playing moment.
    int heardMinutes_ = 0;
    int stripWidth_ = 0;
};
