#include "ui/player/loudness_controls.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "core/settings/loudness_settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

LoudnessControls::LoudnessControls(RadioController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller),
      levelling_(new QCheckBox(
          l10n::tr(this, QStringLiteral("音量均衡"), QStringLiteral("Even loudness")), this)),
      offsetLabel_(new QLabel(
          l10n::tr(this, QStringLiteral("本台音量"), QStringLiteral("Station volume")), this)),
      offset_(new QSpinBox(this)) {
    setObjectName(QStringLiteral("loudness-controls"));
    levelling_->setObjectName(QStringLiteral("loudness-levelling"));
    levelling_->setToolTip(l10n::tr(this, QStringLiteral("让各电台的响度保持一致"),
                                    QStringLiteral("Level loudness across stations")));
    offset_->setObjectName(QStringLiteral("loudness-station-offset"));
    offset_->setRange(LoudnessSettings::kMinOffsetDb, LoudnessSettings::kMaxOffsetDb);
    offset_->setSuffix(QStringLiteral(" dB"));
    offset_->setAccessibleName(offsetLabel_->text());
    offsetLabel_->setBuddy(offset_);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(levelling_);
    row->addStretch(1);
    row->addWidget(offsetLabel_);
    row->addWidget(offset_);

    connect(levelling_, &QCheckBox::toggled, this, [this](bool on) {
        try {
            controller_.setLoudnessLevelling(on);
        } catch (const std::exception &) {
            // Not stored: the choice holds for this run.
        }
    });
    connect(offset_, &QSpinBox::valueChanged, this, [this](int db) {
        if (const auto &station = controller_.station()) {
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
    const QSignalBlocker levellingBlock(levelling_);
    const QSignalBlocker offsetBlock(offset_);
    levelling_->setChecked(controller_.loudnessLevelling());
    const auto &station = controller_.station();
    offset_->setEnabled(station.has_value());
    offsetLabel_->setEnabled(station.has_value());
    offset_->setValue(station ? controller_.stationVolumeOffset(station->id()) : 0);
}
