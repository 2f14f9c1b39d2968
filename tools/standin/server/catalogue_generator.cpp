/*
 * Invents a list of stations from a seed. One Random runs through the whole job, and generate()
 * builds the stations one after another from its draws. Each draw moves the shared state, so
 * adding, dropping or reordering one changes what follows, in the same station and in later ones.
 * The count does not enter into the draws: a shorter list is the start of a longer one from the
 * same seed. Within a station, the name needs the tags and the logo path needs the id, so those
 * are made first.
 */
#include "tools/standin/server/catalogue_generator.h"

#include <QCryptographicHash>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string_view>

namespace {

// A small generator of our own, so the catalogue does not depend on how a standard library
// implements its distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // This is SplitMix64: the state moves on by a fixed odd step, and the shifts and
    // multiplications scramble a copy of it. The step being odd, the state takes every 64-bit
    // value before it repeats. Unsigned overflow wraps and is intended.
    std::uint64_t next() {
        state_ += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The bound must be above zero, as it is the divisor.
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    // The top 53 bits, as many as a double holds exactly, divided by 2^53: from 0 up to but not
    // including 1.
    double unit() { return static_cast<double>(next() >> 11) / static_cast<double>(1ULL << 53); }
    template <typename T, std::size_t N> const T &pick(const std::array<T, N> &items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

private:
    std::uint64_t state_;
};

// A box around a centre, in degrees, in which the stations of one country are placed. The weight
// is a share relative to the other countries.
struct Country {
    std::string_view code;
    double latitude;
    double longitude;
    double spread;
    int weight;
    // The first is given to every station of the country and must not be empty; an empty text
    // marks an unused place among the others.
    std::array<std::string_view, 3> languages;
};

// The weights add up to 99, so CN with 9 gets about one station in eleven. An entry added here
// needs the array size raised too.
constexpr std::array<Country, 28> kCountries{{
    {"CN", 32.0, 112.0, 7.0, 9, {"chinese", "", ""}},
    {"US", 39.5, -96.0, 9.0, 9, {"english", "spanish", ""}},
    {"DE", 51.0, 10.4, 2.0, 7, {"german", "", ""}},
    {"GB", 52.8, -1.8, 1.8, 5, {"english", "welsh", ""}},
    {"FR", 46.6, 2.4, 2.5, 5, {"french", "", ""}},
    {"ES", 40.2, -3.7, 2.5, 4, {"spanish", "catalan", ""}},
    {"PT", 39.6, -8.2, 1.2, 3, {"portuguese", "", ""}},
    {"NL", 52.2, 5.4, 0.6, 3, {"dutch", "", ""}},
    {"SE", 60.5, 15.5, 3.0, 3, {"swedish", "", ""}},
    {"NO", 61.0, 9.5, 2.5, 3, {"norwegian", "", ""}},
    {"DK", 55.9, 10.0, 0.8, 3, {"danish", "", ""}},
    {"IT", 42.5, 12.8, 2.5, 4, {"italian", "", ""}},
    {"JP", 36.0, 138.5, 3.0, 4, {"japanese", "", ""}},
    {"KR", 36.4, 127.9, 1.0, 2, {"korean", "", ""}},
    {"BR", -15.0, -48.0, 7.0, 4, {"portuguese", "", ""}},
    {"MX", 21.5, -101.0, 4.0, 3, {"spanish", "", ""}},
    {"AR", -34.0, -63.5, 4.0, 2, {"spanish", "", ""}},
    {"CA", 47.5, -78.0, 6.0, 3, {"english", "french", ""}},
    {"AU", -30.0, 145.0, 6.0, 3, {"english", "", ""}},
    {"NZ", -40.5, 174.5, 2.0, 2, {"english", "maori", ""}},
    {"IN", 22.0, 79.0, 6.0, 3, {"hindi", "english", "tamil"}},
    {"ZA", -29.0, 25.0, 4.0, 2, {"english", "afrikaans", "zulu"}},
    {"AT", 47.6, 14.2, 1.0, 2, {"german", "", ""}},
    {"CH", 46.8, 8.2, 0.6, 2, {"german", "french", "italian"}},
    {"IE", 53.2, -8.0, 1.0, 2, {"english", "irish", ""}},
    {"PL", 52.0, 19.4, 2.0, 3, {"polish", "", ""}},
    {"KE", -0.5, 37.5, 2.0, 2, {"swahili", "english", ""}},
    {"EG", 28.5, 30.5, 3.0, 2, {"arabic", "", ""}},
}};

// generate() draws up to four different tags for a station, so there must be at least four
// distinct values, or its loop would not end.
constexpr std::array<std::string_view, 28> kTags{
    "pop",     "rock",  "jazz",    "classical", "news",      "talk",      "electronic",
    "ambient", "folk",  "country", "hiphop",    "lofi",      "chillout",  "oldies",
    "sports",  "kids",  "world",   "blues",     "soul",      "reggae",    "latin",
    "metal",   "indie", "dance",   "culture",   "religious", "community", "traffic"};

// Lower-case ASCII, as capitalized() raises only a first letter from a to z.
constexpr std::array<std::string_view, 24> kSyllables{
    "ka",  "lo", "ven", "ri", "sa",  "mo",  "tel", "vi", "dor", "na", "bel",  "qui",
    "ran", "so", "fe",  "lu", "mar", "tis", "zo",  "pe", "qua", "ly", "neth", "or"};

constexpr std::array<std::string_view, 24> kHanzi{"青", "柚", "星", "河", "晨", "岚", "松", "竹",
                                                  "云", "溪", "月", "霁", "栖", "澜", "沐", "朗",
                                                  "桐", "禾", "汐", "屿", "茗", "棠", "砚", "萤"};

constexpr std::array<std::string_view, 3> kHanziEndings{"之声", "电台", "音乐台"};

std::string capitalized(std::string word) {
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') {
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    }
    return word;
}

std::string inventedWord(Random &random) {
    std::string word;
    // Two or three syllables; "ka" and "lo" give "Kalo".
    const int syllables = 2 + random.below(2);
    for (int i = 0; i < syllables; ++i) {
        word += random.pick(kSyllables);
    }
    return capitalized(word);
}

// From "87.0" to "107.9".
std::string frequency(Random &random) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", 87 + random.below(21), random.below(10));
    return text;
}

// `firstTag` is used by one of the six forms, as in "Kalo Jazz". Names are not checked for
// repeats; the id is what tells stations apart.
std::string inventedName(Random &random, const Country &country, const std::string &firstTag) {
    if (country.code == "CN") {
        return std::string(random.pick(kHanzi)) + std::string(random.pick(kHanzi)) +
               std::string(random.pick(kHanziEndings));
    }
    const std::string word = inventedWord(random);
    switch (random.below(6)) {
    case 0:
        return word + " FM";
    case 1:
        return "Radio " + word;
    case 2:
        return word + " " + capitalized(firstTag);
    case 3:
        return word + " " + frequency(random);
    case 4:
        return word + " Waves";
    default:
        return word + " Sound";
    }
}

std::string hex(const QByteArray &bytes) {
    return bytes.toHex().toStdString();
}

// Random bits in the layout of a version 4 UUID: the fixed 4 opens the third group, and 0x8000
// with 14 random bits makes the fourth start with 8, 9, a or b. The 36 characters and the end mark
// fit the buffer.
std::string inventedId(Random &random) {
    std::string id;
    const auto a = random.next();
    const auto b = random.next();
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-%04llx-%012llx",
                  static_cast<unsigned long long>(a >> 32),
                  static_cast<unsigned long long>((a >> 16) & 0xffff),
                  static_cast<unsigned long long>(a & 0xfff),
                  static_cast<unsigned long long>(0x8000 | ((b >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(b & 0xffffffffffffULL));
    id = text;
    return id;
}

// Both forms that the app accepts: a content-style hash path and a short numbered name.
std::string logoPath(Random &random, const CatalogueStation &station) {
    // Of 100 rolls, 5 give no logo, 40 png, 25 jpg, 17 webp and 13 gif.
    const int roll = random.below(100);
    if (roll < 5) {
        return {};
    }
    std::string_view extension = "png";
    if (roll >= 45 && roll < 70) {
        extension = "jpg";
    } else if (roll >= 70 && roll < 87) {
        extension = "webp";
    } else if (roll >= 87) {
        extension = "gif";
    }
    // One logo in five gets the short form, such as "07/station-1a2b3c4d.png".
    if (random.below(5) == 0) {
        char folder[8];
        std::snprintf(folder, sizeof folder, "%02d/", random.below(100));
        std::string slug = "station-" + station.id.substr(0, 8);
        return folder + slug + "." + std::string(extension);
    }
    // The digest depends on the id alone and takes no draw. Its first two hex digits name the
    // folder, and the full 64 digits the file.
    const std::string digest = hex(QCryptographicHash::hash(
        QByteArray::fromStdString("logo:" + station.id), QCryptographicHash::Sha256));
    return digest.substr(0, 2) + "/" + digest + "." + std::string(extension);
}

StreamKind streamKind(Random &random) {
    // Shares of 45 percent Mp3, 25 Aac, 20 Hls and 10 HlsEncrypted.
    const int roll = random.below(100);
    if (roll < 45) {
        return StreamKind::Mp3;
    }
    if (roll < 70) {
        return StreamKind::Aac;
    }
    return roll < 90 ? StreamKind::Hls : StreamKind::HlsEncrypted;
}

const Country &weightedCountry(Random &random) {
    int total = 0;
    for (const auto &country : kCountries) {
        total += country.weight;
    }
    // Walks the list, taking off each weight until the roll falls inside one. A roll of 20 becomes
    // 11 after CN and 2 after US, which is below 7, so DE is chosen.
    int roll = random.below(total);
    for (const auto &country : kCountries) {
        if (roll < country.weight) {
            return country;
        }
        roll -= country.weight;
    }
    // Not reached while the weights are positive, because the roll is below their sum; the
    // function still has to return something.
    return kCountries.front();
}

} // namespace

// `count` must not be negative: the cast in reserve() would turn it into a huge size.
std::vector<CatalogueStation> CatalogueGenerator::generate(std::uint32_t seed, int count) {
    Random random(seed);
    std::vector<CatalogueStation> stations;
    stations.reserve(static_cast<std::size_t>(count));
    std::set<std::string> ids;
    for (int index = 0; index < count; ++index) {
        CatalogueStation station;
        // Draws again on a repeated id, so ids are unique within the list, as a lookup by id
        // needs.
        do {
            station.id = inventedId(random);
        } while (!ids.insert(station.id).second);
        const Country &country = weightedCountry(random);
        station.countryCode = std::string(country.code);

        station.languages.emplace_back(country.languages[0]);
        for (std::size_t i = 1; i < country.languages.size(); ++i) {
            // Each further language of the country is added with a chance of one in three.
            if (!country.languages[i].empty() && random.below(3) == 0) {
                station.languages.emplace_back(country.languages[i]);
            }
        }
        const int tagCount = 1 + random.below(4);
        while (static_cast<int>(station.tags.size()) < tagCount) {
            std::string tag(random.pick(kTags));
            // A tag drawn twice is dropped and the loop draws again, so the station ends up with
            // exactly `tagCount` different tags.
            if (std::find(station.tags.begin(), station.tags.end(), tag) == station.tags.end()) {
                station.tags.push_back(tag);
            }
        }
        station.name = inventedName(random, country, station.tags.front());
        // Folded the same way as the search keyword in the catalogue; a different folding here
        // would make names miss their matches.
        station.foldedName = QString::fromStdString(station.name).toCaseFolded().toStdString();
        // unit() * 2 - 1 runs from -1 to just under 1, so DE with 51.0 and 2.0 gets latitudes from
        // 49 to 53. No box in the table crosses a pole or the 180th meridian, so nothing has to
        // wrap.
        station.latitude = country.latitude + (random.unit() * 2 - 1) * country.spread;
        station.longitude = country.longitude + (random.unit() * 2 - 1) * country.spread;
        const int popularity = random.below(1000);
        // Squaring makes a few stations far more popular than the rest: 100 gives 250, 500 gives
        // 6250 and 999 gives 24950, plus up to 49.
        station.clickCount = popularity * popularity / 40 + random.below(50);
        station.kind = streamKind(random);
        // The tunes go round in turn by position in the list, without a draw.
        station.tune = index % kTuneCount;
        station.logoPath = logoPath(random, station);
        stations.push_back(std::move(station));
    }
    return stations;
}
