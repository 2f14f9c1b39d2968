#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

/// Station logos downloaded once and kept on disk under a name derived from their URL. Only URLs
/// under the station-logo base are ever fetched; every failure ends quietly in "no file".
///
/// The app's runtime owns one and hands it to the screens; tests build their own with a local
/// logo base, root folder or download operation.
/// A QObject only so that running loads can tell when it is gone; it has no signals.
class StationArtworkCache : public QObject {
public:
    /// Gives the cache's root folder.
    using RootProvider = std::function<QString()>;
    /// Downloads a URL's bytes; throws on failure.
    using FetchBytes = std::function<QCoro::Task<QByteArray>(QUrl)>;

    static constexpr qint64 kMaxBytes = qint64{4} * 1024 * 1024;
    static constexpr int kMaxEdge = 4096;

    /// Empty `root` and `fetchBytes` take the defaults: the application-support folder followed by
    /// "/station-artwork/v1", and a direct HTTP download without the user's proxy.
    explicit StationArtworkCache(QUrl logoBase = defaultLogoBase(), RootProvider root = {},
                                 FetchBytes fetchBytes = {}, QObject *parent = nullptr);
    ~StationArtworkCache() override;

    /// The build setting kStationLogoBase.
    [[nodiscard]] static QUrl defaultLogoBase();

    /// Whether `text` is a logo URL under the build's logo base.
    [[nodiscard]] static bool validUrl(const QString &text);
    /// Whether `text` is a logo URL under `logoBase`.
    [[nodiscard]] static bool validUrl(const QString &text, const QUrl &logoBase);
    /// validUrl() against this instance's logo base.
    [[nodiscard]] bool accepts(const QString &text) const;

    /// A local file holding the logo, or none when the URL is not valid or the logo is
    /// unavailable. Never throws. Concurrent calls for one URL share one load.
    QCoro::Task<std::optional<QString>> fileFor(QString url);

    /// The file a logo URL is stored in, below `root`.
    [[nodiscard]] static QString pathFor(const QString &root, const QString &url);

    [[nodiscard]] const QUrl &logoBase() const { return logoBase_; }
    /// Loads of distinct URLs currently running.
    [[nodiscard]] int inFlightCount() const;

    void setRootProvider(RootProvider root);
    void setFetchBytes(FetchBytes fetchBytes);

    /// The application-support folder followed by "/station-artwork/v1".
    [[nodiscard]] static QString defaultRoot();
    /// One GET, no redirects, no proxy, bounded in time and in size.
    [[nodiscard]] static QCoro::Task<QByteArray> defaultFetchBytes(QUrl url);

private:
    struct PendingLoad;

    QCoro::Task<> runLoad(QString url, std::shared_ptr<PendingLoad> load);
    QCoro::Task<std::optional<QString>> load(QString url);

    QUrl logoBase_;
    RootProvider root_;
    // The root whose stale temporaries were last swept: once when the cache starts using it.
    QString sweptRoot_;
    FetchBytes fetchBytes_;
    QHash<QString, std::shared_ptr<PendingLoad>> inFlight_;
};
