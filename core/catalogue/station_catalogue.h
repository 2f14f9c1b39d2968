#pragma once

#include "core/api/radio_api.h"
#include "core/catalogue/search_filters.h"
#include "core/location/local_location.h"
#include "core/model/station.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

class LocalLocationService;
class PreferencesStore;

/// The stations the app knows: the browse, search and local pages, the stations the account
/// refers to, the disabled ones, and the caches that let the next start show the last list at
/// once (browse list, disabled ids, artwork index). Owned by the controller; `api`,
/// `preferences` and `locationService` outlive it.
class StationCatalogue : public QObject {
    Q_OBJECT

public:
    StationCatalogue(RadioApi &api, PreferencesStore &preferences,
                     LocalLocationService &locationService, QObject *parent = nullptr);
    ~StationCatalogue() override;

    [[nodiscard]] const std::map<QString, Station> &stationsById() const { return stationsById_; }
    [[nodiscard]] const QHash<QString, std::pair<QString, QString>> &artworkCache() const {
        return artworkCache_;
    }
    [[nodiscard]] const QSet<QString> &hiddenStationIds() const { return hiddenStationIds_; }
    [[nodiscard]] const QList<Station> &stations() const { return stations_; }
    [[nodiscard]] const SearchFilters &filters() const { return filters_; }
    [[nodiscard]] std::int64_t total() const { return total_; }
    [[nodiscard]] bool tooBroad() const { return tooBroad_; }
    [[nodiscard]] bool needsCountrySelection() const { return needsCountrySelection_; }
    [[nodiscard]] const std::optional<LocalLocation> &localLocation() const {
        return localLocation_;
    }
    /// The label of localLocation(), or "".
    [[nodiscard]] QString localPlace() const {
        return localLocation_ ? localLocation_->label() : QString();
    }
    [[nodiscard]] std::int64_t browseGeneration() const { return browseGeneration_; }
    /// No station is known or listed.
    [[nodiscard]] bool empty() const { return stationsById_.empty() && stations_.isEmpty(); }
    /// The known stations among `ids`, in their order.
    [[nodiscard]] QList<Station> knownStations(const QStringList &ids) const;

    /// See RadioController::search().
    QCoro::Task<> search(SearchFilters filters, bool more = false);
    /// See RadioController::local().
    QCoro::Task<> local(std::optional<QString> country = std::nullopt, bool more = false);
    /// Makes sure each of `referenced` is known, with a logo.
    QCoro::Task<> hydrate(QStringList referenced);
    /// Asks the service for one station and makes it known. Fails with the request's failure,
    /// or StationFormatError when the answer is no station.
    QCoro::Task<Station> fetchStation(QString id);
    /// Fetches the disabled stations and removes them from the lists and the browse cache; a
    /// list still shown from the browse cache gets back the stations enabled again. True when
    /// the set changed.
    QCoro::Task<bool> refreshStationVisibility();
    void setLocalStationsBudget(std::chrono::milliseconds budget);

    /// Start-up: reads the artwork index and the disabled ids.
    void loadIndexes();
    /// Whether a browse list was saved.
    [[nodiscard]] bool hasBrowseCache() const;
    /// Start-up: shows the saved browse list; true when one was adopted.
    bool loadBrowseCache();
    /// A cached account's stations become known, and the list shows their newest form.
    void adoptCachedStations(const nlohmann::ordered_json &stations);
    /// Later answers change nothing.
    void dispose() { disposed_ = true; }

signals:
    /// The lists changed.
    void changed();
    /// A failure the user should see in the banner.
    void failed(const QString &message);

private:
    [[nodiscard]] QString browseCacheStorageKey() const;
    [[nodiscard]] QString hiddenStationsStorageKey() const;
    [[nodiscard]] QString artworkCacheStorageKey() const;
    void loadHiddenStationsCache();
    void loadArtworkCache();
    [[nodiscard]] Station withCachedArtwork(const Station &station) const;
    void cacheLiveArtwork(const QList<Station> &stations, bool allowReplace = true);
    /// Adopts one page; does nothing more when `generation` is given and no longer current.
    void applyBrowse(const nlohmann::ordered_json &answer, bool more,
                     std::optional<std::int64_t> generation = std::nullopt);
    QCoro::Task<nlohmann::ordered_json> queryLocal(RadioApi::Query query, QElapsedTimer stopwatch);
    void cacheBrowse();
    void saveHiddenStations();
    /// Drops the disabled stations from the stored browse cache; the items it keeps, or none
    /// when there is no cache or it could not be kept.
    std::optional<nlohmann::ordered_json> pruneBrowseCache();
    /// The cache's items that are not disabled, in their order.
    [[nodiscard]] QList<Station> cachedStations(const nlohmann::ordered_json &items) const;
    /// Lists the browse cache's `items` again, without the stations disabled now.
    void relistBrowseCache(const nlohmann::ordered_json &items);
    void putArtwork(const QString &stationId, std::pair<QString, QString> entry);
    void saveArtworkCache();

    RadioApi &api_;
    PreferencesStore &preferences_;
    LocalLocationService &locationService_;
    bool disposed_ = false;

    std::map<QString, Station> stationsById_;
    QHash<QString, std::pair<QString, QString>> artworkCache_;
    QSet<QString> hiddenStationIds_;
    QList<Station> stations_;
    SearchFilters filters_;
    std::int64_t total_ = 0;
    bool tooBroad_ = false;
    bool needsCountrySelection_ = false;
    /// The artwork index's ids in the order they were first added, as it is written.
    QStringList artworkOrder_;
    std::optional<LocalLocation> localLocation_;
    std::int64_t browseGeneration_ = 0;
    /// The list is the browse cache's, shown at start-up; no browse has replaced it since.
    bool listedFromCache_ = false;
    std::chrono::milliseconds localStationsBudget_ = std::chrono::seconds(12);
};
