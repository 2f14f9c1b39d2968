#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

/// One program per user session: the first program holds a name on the session bus; a later
/// launch hands its launch arguments to that program and ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vantorel.quil.Instance")

public:
    static inline const QString kServiceName = QStringLiteral("com.vantorel.quil");
    static inline const QString kObjectPath = QStringLiteral("/com/vantorel/quil");
    static inline const QString kInterface = QStringLiteral("com.vantorel.quil.Instance");

    enum class Role {
        /// This program holds the name; later launches reach it through launched().
        First,
        /// Another program holds the name and has taken the arguments: end this one.
        HandedOver,
        /// Another program holds the name but did not take the arguments.
        HandOverFailed,
        /// There is no session bus: this program runs without the guard.
        Alone,
    };

    explicit SingleInstance(QDBusConnection bus, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// Takes the name, or hands `arguments` (program path first) to the program that holds it.
    Role claim(const QStringList &arguments);

public slots:
    /// Called over the bus by a later launch.
    Q_SCRIPTABLE void Launch(const QStringList &arguments);

signals:
    /// A later launch with these arguments (program path first).
    void launched(const QStringList &arguments);

private:
    QDBusConnection bus_;
    bool holdsName_ = false;
};
