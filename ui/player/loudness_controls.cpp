/*
 * Binds a check box and a combo box to the controller's loudness settings, in both directions. A
 * choice of the listener goes straight to the controller, while refresh() reads the controller's
 * values back into the widgets with their signals blocked. The constructor ends with refresh(), so
 * the strip starts with the current values.
 */
#include "ui/player/loudness_controls.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "core/settings/loudness_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

LoudnessControls::LoudnessControls(RadioController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller),
      levelling_(new QCheckBox(
          l10n::tr(this, QStringLiteral("音量均衡"), QStringLiteral("Even loudness")), this)),
      offsetLabel_(new QLabel(
          l10n::tr(this, QStringLiteral("本台音量"), QStringLiteral("Station volume")), this)),
      offset_(new QComboBox(this)) {
    setObjectName(QStringLiteral("loudness-controls"));
    levelling_->setObjectName(QStringLiteral("loudness-levelling"));
    levelling_->setToolTip(l10n::tr(this, QStringLiteral("让各电台的响度保持一致"),
                                    QStringLiteral("Level loudness across stations")));
    offset_->setObjectName(QStringLiteral("loudness-station-offset"));
    // Runs downwards so that the loudest offset is on top. The text is for reading and the plain
    // number is the item's data: −3 is shown with the written minus sign but stored as the int -3,
    // which findData() looks up in refresh().
    for (int db = LoudnessSettings::kMaxOffsetDb; db >= LoudnessSettings::kMinOffsetDb; --db) {
        // U+2212, the minus sign of written numbers.
        const QString number = db > 0   ? QStringLiteral("+%1").arg(db)
                               : db < 0 ? QString(QChar(0x2212)) + QString::number(-db)
                                        : QStringLiteral("0");
        offset_->addItem(number + QStringLiteral(" dB"), db);
    }
    offset_->setAccessibleName(offsetLabel_->text());
    offsetLabel_->setBuddy(offset_);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(levelling_);
    row->addStretch(1);
    row->addWidget(offsetLabel_);
    row->addWidget(offset_);

    // The handler catches the exception itself, because Qt does not support exceptions that leave
    // a slot.
    connect(levelling_, &QCheckBox::toggled, this, [this](bool on) {
        try {
            controller_.setLoudnessLevelling(on);
        } catch (const std::exception &) {
            // Not stored: the choice holds for this run.
        }
    });
    // activated() comes from the listener's choices, not from setCurrentIndex(). The station is
    // looked up at that moment; without one the choice is dropped.
    connect(offset_, &QComboBox::activated, this, [this](int index) {
        const int db = offset_->itemData(index).toInt();
        if (const auto &station = controller_.playback().station()) {
            try {
                controller_.setStationVolumeOffset(station->id(), db);
            } catch (const std::exception &) {
                // Not stored: the offset holds for this run.
            }
        }
    });
    refresh();
}

void LoudnessControls::refresh() {
    // Without the blockers setChecked() would emit toggled() and write the value just read back to
    // the controller.
    const QSignalBlocker levellingBlock(levelling_);
    const QSignalBlocker offsetBlock(offset_);
    levelling_->setChecked(controller_.loudness().levelling());
    const auto &station = controller_.playback().station();
    offset_->setEnabled(station.has_value());
    offsetLabel_->setEnabled(station.has_value());
    // With no station the box shows 0 dB, disabled. A value that has no item gives index -1, an
    // empty selection.
    offset_->setCurrentIndex(
        offset_->findData(station ? controller_.loudness().offsetDb(station->id()) : 0));
}
