/*
 * Answers questions about Linux processes from the stat files under /proc. Both public functions
 * go through one parser and keep nothing between calls, so an answer is a snapshot that can be out
 * of date once returned. A process that ends before its file is read yields no record, which
 * counts as not running.
 */
#include "tests/support/child_processes.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace {

struct Stat {
    QByteArray name;
    char state = 0;
    pid_t parent = 0;
};

// "pid (comm) state ppid ...", where comm may itself hold spaces and parentheses.
std::optional<Stat> readStat(const QString &pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = file.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    // The state letter sits at close + 2 and the parent's first digit at close + 4. For "42 (a
    // (b)) S 7", open is 3 and close is 9, so the name is "a (b)" and index 13 is the 7.
    if (open < 0 || close < open || close + 4 >= line.size()) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty()) {
        return std::nullopt;
    }
    return Stat{line.mid(open + 1, close - open - 1), fields.at(0).at(0),
                static_cast<pid_t>(fields.at(1).toLong())};
}

} // namespace

namespace childprocesses {

QList<pid_t> childrenOf(pid_t parent, const QByteArray &name) {
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (!number) {
            continue;
        }
        const auto stat = readStat(entry);
        if (stat && stat->parent == parent && (name.isEmpty() || stat->name == name)) {
            found.append(static_cast<pid_t>(pid));
        }
    }
    return found;
}

bool runs(pid_t pid) {
    const auto stat = readStat(QString::number(pid));
    return stat && stat->state != 'Z' && stat->state != 'X';
}

} // namespace childprocesses
