#pragma once

#include <string>
#include <vector>

/// How a stand-in station streams its audio.
enum class StreamKind { Mp3, Aac, Hls, HlsEncrypted };

/// One invented station of the stand-in catalogue, with what the service keeps beside the
/// public station JSON (position, popularity, which generated tune it plays).
struct CatalogueStation {
    std::string id;
    std::string name;
    std::string countryCode;
    /// Path under "/station-logos/"; empty for a station without a logo.
    std::string logoPath;
    std::vector<std::string> languages;
    std::vector<std::string> tags;
    StreamKind kind = StreamKind::Mp3;
    double latitude = 0;
    double longitude = 0;
    int clickCount = 0;
    int tune = 0;
    /// Case-folded name, for keyword search and name sorting.
    std::string foldedName;
};
