/*
 * Builds a fixed set of entries once and keeps each one's minutes as the action's data, so that
 * retranslate() can rewrite the texts in place without touching the actions or their connections.
 */
#include "ui/player/sleep_menu.h"

#include "base/l10n/l10n.h"

#include <QAction>

#include <array>

namespace {

constexpr std::array<int, 7> kMinutes{0, 15, 30, 45, 60, 75, 90};

} // namespace

SleepMenu::SleepMenu(QWidget *parent) : QMenu(parent) {
    setObjectName(QStringLiteral("player-sleep-menu"));
    for (const int minutes : kMinutes) {
        QAction *action = addAction(QString());
        action->setData(minutes);
        connect(action, &QAction::triggered, this, [this, minutes] { emit chosen(minutes); });
    }
    retranslate();
}

void SleepMenu::retranslate() {
    // The text follows from the stored data: 0 gives the cancel entry, 15 gives "Stop in 15
    // minutes".
    for (QAction *action : actions()) {
        const int minutes = action->data().toInt();
        action->setText(minutes == 0 ? l10n::tr(this, QStringLiteral("取消定时"),
                                                QStringLiteral("Cancel timer"))
                                     : l10n::tr(this, QStringLiteral("%1 分钟后关闭").arg(minutes),
                                                QStringLiteral("Stop in %1 minutes").arg(minutes)));
    }
}
