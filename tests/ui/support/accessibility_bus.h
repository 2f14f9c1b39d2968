#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>

/// The accessibility bus (AT-SPI) of the test's own session bus (see desktopsession), with its
/// registry, and what a screen reader reads there of this process. Qt's bridge finds the bus on
/// its own once it is up (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 makes it take part without a screen
/// reader running). The bus's socket goes to a runtime folder of its own, so that tests running
/// side by side never share it.
class AccessibilityBus {
public:
    /// One object as a screen reader reads it.
    struct Node {
        QString role; ///< AT-SPI's name of the role: "combo box", "push button"
        QString name;
        /// What the text interface gives; none when the object offers no text interface.
        std::optional<QString> text;
    };

    /// Starts the bus on the session bus; `reader` is the program that reads it
    /// (tests/ui/atspi_reader). The process environment must already name that session bus.
    explicit AccessibilityBus(QString reader);
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    /// Why the bus could not start; empty when it runs.
    [[nodiscard]] const QString &skipReason() const { return skipReason_; }

    /// This process's objects on the bus, read by the reader program while this process's event
    /// loop answers it; nothing while the process is not on the bus yet. A read that fails says
    /// why in `failure`.
    [[nodiscard]] QList<Node> read(QString *failure = nullptr) const;

private:
    QString reader_;
    QTemporaryDir runtime_;
    QString skipReason_;
};
