/*
 * Shows the groups as a popup menu and lets a coroutine await the choice. Each entry's triggered()
 * is turned into chosen() with the group's id. choose() lets three events settle one promise:
 * chosen() with the id, and hiding or destruction with nothing. The last two are deferred by a
 * zero timer so that a choice made in the same closing wins.
 */
#include "ui/favorites/move_to_group_menu.h"

#include "base/l10n/l10n.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

// Material Icons "folder".
constexpr char16_t kFolderGlyph = 0xe2c7;

const char *const kStyleSheet = R"css(
QMenu#move-to-group-menu::item { padding: 10px 32px 10px 12px; }
QMenu#move-to-group-menu::item:disabled { color: #536D7B; font-weight: 600; }
)css";

} // namespace

MoveToGroupMenu::MoveToGroupMenu(const QList<QPair<QString, QString>> &targets, QWidget *parent)
    : QMenu(parent) {
    setObjectName(QStringLiteral("move-to-group-menu"));
    setStyleSheet(QLatin1String(kStyleSheet));
    QAction *title =
        addAction(l10n::tr(this, QStringLiteral("移动到分组"), QStringLiteral("Move to group")));
    // Disabled, so it cannot be picked. It must stay the first action, because choose() takes
    // index 1 as the first group.
    title->setEnabled(false);
    const QIcon folder = MaterialIcons::icon(kFolderGlyph, QColor(RadioTheme::kOnSurfaceVariant));
    // A group named "R&B" gets the text "R&&B", which the menu draws as "R&B"; the id is passed on
    // unchanged.
    for (const auto &[id, name] : targets) {
        // A group's name is shown as typed: "&" is no shortcut marker here.
        QAction *action = addAction(folder, QString(name).replace(u'&', QStringLiteral("&&")));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id = id] { emit chosen(id); });
    }
}

QCoro::Task<std::optional<QString>>
MoveToGroupMenu::choose(QWidget *parent, QList<QPair<QString, QString>> targets, QPoint globalPos) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    const auto settle = [promise](std::optional<QString> groupId) {
        // Picking "g1" hides the menu, which queues an empty result, then settles "g1" through
        // chosen(); the queued call finds the future finished and returns here.
        if (promise->future().isFinished()) {
            return;
        }
        promise->addResult(std::move(groupId));
        promise->finish();
    };
    auto *menu = new MoveToGroupMenu(targets, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(menu, &MoveToGroupMenu::chosen, menu, [settle, menu](const QString &id) {
        settle(id);
        menu->close();
    });
    // The menu hides before it reports the chosen entry; nothing chosen shows only afterwards.
    QObject::connect(menu, &QMenu::aboutToHide, menu,
                     [settle] { QTimer::singleShot(0, [settle] { settle(std::nullopt); }); });
    // Covers a menu destroyed while open, for instance with its parent; without it the awaiting
    // coroutine would never resume.
    QObject::connect(menu, &QObject::destroyed,
                     [settle] { QTimer::singleShot(0, [settle] { settle(std::nullopt); }); });
    menu->popup(globalPos);
    // Keyboard users land on the first group, past the title line.
    if (menu->actions().size() > 1) {
        // Without targets the title is the sole action, the size is 1 and this step is skipped.
        menu->setActiveAction(menu->actions().at(1));
    }
    co_return co_await future;
}
