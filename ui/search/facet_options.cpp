#include "ui/search/facet_options.h"

#include <QFile>
#include <QHash>
#include <QPromise>

#include <exception>

// The resource file of a static library registers itself only when asked.
void registerSearchResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(facets);
        return true;
    }();
    (void)registered;
}

namespace {

// Far above the shipped files; a file beyond it is refused before it is read.
constexpr qint64 kMaxFileBytes = qint64{4} * 1024 * 1024;

QList<FacetOption> readOptions(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FacetFormatError("Cannot read " + path.toStdString());
    }
    if (file.size() > kMaxFileBytes) {
        throw FacetFormatError("Facet file is too large");
    }
    return FacetOption::listFromJson(file.read(kMaxFileBytes + 1));
}

} // namespace

QFuture<QList<FacetOption>> facetOptionsFor(const QString &kind) {
    static QHash<QString, QFuture<QList<FacetOption>>> cache;
    if (const auto cached = cache.constFind(kind); cached != cache.cend()) {
        return *cached;
    }
    registerSearchResources();
    QPromise<QList<FacetOption>> promise;
    promise.start();
    try {
        promise.addResult(
            readOptions(QStringLiteral(":/assets/") + kind + QStringLiteral(".json")));
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    QFuture<QList<FacetOption>> options = promise.future();
    cache.insert(kind, options);
    return options;
}
