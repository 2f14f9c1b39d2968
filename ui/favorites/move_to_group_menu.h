#pragma once

#include <QCoroTask>
#include <QMenu>
#include <QPair>

#include <optional>

/// The move-to-group choice for one favorite: a first line "Move to group" that cannot be
/// chosen, then one entry per group with a folder icon. Choosing an entry closes the menu with
/// that group's id; Esc or a click elsewhere closes it with nothing.
class MoveToGroupMenu : public QMenu {
    Q_OBJECT

public:
    /// `targets`: (group id, name) in the order shown.
    MoveToGroupMenu(const QList<QPair<QString, QString>> &targets, QWidget *parent);

    /// Opens the menu at `globalPos` and finishes with the chosen group's id, or nothing.
    static QCoro::Task<std::optional<QString>>
    choose(QWidget *parent, QList<QPair<QString, QString>> targets, QPoint globalPos);

signals:
    void chosen(const QString &groupId);
};
