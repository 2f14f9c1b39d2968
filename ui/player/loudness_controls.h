#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QComboBox;
class RadioController;

/// A small strip for the player sheet: the even-loudness switch, and the playing station's
/// volume offset of this device (−12 to +12 dB). Both act at once on what plays.
class LoudnessControls : public QWidget {
    Q_OBJECT

public:
    /// `controller` outlives the strip.
    explicit LoudnessControls(RadioController &controller, QWidget *parent = nullptr);

    [[nodiscard]] QCheckBox *levellingBox() const { return levelling_; }
    /// The offset in dB, as each item's data.
    [[nodiscard]] QComboBox *offsetBox() const { return offset_; }

    /// Takes the controller's values; the owner calls it when the controller changed.
    void refresh();

private:
    RadioController &controller_;
    QCheckBox *levelling_;
    QLabel *offsetLabel_;
    QComboBox *offset_;
};
