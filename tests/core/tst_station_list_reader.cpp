/*
 * Compares two ways of reading a JSON station list: the direct reader and a plain one that parses
 * the whole document and converts each item. Each row is one input text; both ways turn it into a
 * comparable outcome, either the stations as JSON or the failure with its details. The plain way
 * supplies the expected value, so the rows need no expected results of their own.
 */
#include "core/model/model_errors.h"
#include "core/model/station_list_reader.h"

#include <QTest>

#include <string>

using Json = nlohmann::ordered_json;

namespace {

// The favicon has a space on both sides, so the tests also show that the address is trimmed.
const std::string kStation = "{\"id\":\"s1\",\"name\":\"One\",\"country_code\":\"DE\","
                             "\"favicon\":\" https://x.org/a.png \",\"local_favicon\":\"12/a.png\","
                             "\"stream_url\":\"https://x.org/s\",\"language\":[\"de\"],"
                             "\"tags\":[\"pop\",\"news\"]}";

// A station with `replacement` spliced in place of its `key` entry (or appended when absent).
std::string stationWith(const std::string &entry) {
    return kStation.substr(0, kStation.size() - 1) + "," + entry + "}";
}

// What decoding gave: the stations' JSON, or the kind and text of the failure.
QByteArray outcome(const std::function<std::vector<Station>()> &decode) {
    try {
        Json list = Json::array();
        for (const Station &station : decode()) {
            list.push_back(station.toJson());
        }
        return QByteArray::fromStdString(list.dump());
    } catch (const StationFormatError &e) {
        return QByteArray("format: ") + e.what();
    } catch (const Json::parse_error &e) {
        return QByteArray("parse: ") + QByteArray::number(e.byte);
    }
}

// The whole text is parsed before any station is looked at, so a syntax error at the end outranks
// a bad station at the start. The direct reader has to give the same precedence.
std::vector<Station> viaDocument(const std::string &text) {
    const Json list = Json::parse(text);
    if (!list.is_array()) {
        throw StationFormatError("Station list must be a JSON list");
    }
    std::vector<Station> stations;
    for (const Json &item : list) {
        stations.push_back(Station::fromJson(item));
    }
    return stations;
}

} // namespace

class TestStationListReader : public QObject {
    Q_OBJECT

private slots:
    // The direct reader must agree with Station::fromJson on every input.
    void agreesWithDocumentReading_data() {
        QTest::addColumn<QByteArray>("text");
        const auto row = [](const char *name, const std::string &text) {
            QTest::newRow(name) << QByteArray::fromStdString(text);
        };
        row("empty list", "[]");
        row("two stations", "[" + kStation + "," + kStation + "]");
        // The unknown object contains "id" and "tags" of its own; a reader that ignores depth
        // would take them for the station's fields.
        row("unknown nested keys",
            "[" + stationWith("\"x\":{\"id\":5,\"tags\":[1,{}]},\"y\":[[1]]") + "]");
        row("duplicate key last wins", "[" + stationWith("\"name\":\"Two\"") + "]");
        row("duplicate list replaced", "[" + stationWith("\"tags\":[\"a\"]") + "]");
        // The good id comes first and the number replaces it, so a reader may not settle on the
        // first value it sees.
        row("duplicate turns bad", "[" + stationWith("\"id\":3") + "]");
        row("bad then good", "[" + stationWith("\"tags\":[]") + "]");
        row("logo number", "[" + stationWith("\"favicon\":42,\"local_favicon\":null") + "]");
        row("logo object",
            "[" + stationWith("\"favicon\":{\"a\":\"b\"},\"local_favicon\":[\"c\"]") + "]");
        // The favicon occurs three times here, as text, number and text again; what counts is the
        // last one, with its spaces.
        row("logo back to text", "[" + stationWith("\"favicon\":1,\"favicon\":\" u \"") + "]");
        row("missing id", "[{\"name\":\"n\",\"country_code\":\"\",\"stream_url\":\"u\","
                          "\"language\":[],\"tags\":[]}]");
        row("null name", "[" + stationWith("\"name\":null") + "]");
        row("object stream", "[" + stationWith("\"stream_url\":{}") + "]");
        row("list country", "[" + stationWith("\"country_code\":[\"DE\"]") + "]");
        row("text language", "[" + stationWith("\"language\":\"de\"") + "]");
        row("number in tags", "[" + stationWith("\"tags\":[\"a\",1]") + "]");
        row("list in tags", "[" + stationWith("\"tags\":[[\"a\"]]") + "]");
        row("object in language", "[" + stationWith("\"language\":[{}]") + "]");
        row("second item bad", "[" + kStation + ",{}]");
        row("item a number", "[1]");
        row("item a list", "[[]]");
        row("item null", "[null]");
        row("top-level object", kStation);
        row("top-level text", "\"x\"");
        // The closing bracket of the list is left out after a complete station, so the failure
        // comes only at the end of the input.
        row("malformed", "[" + kStation);
        row("trailing garbage", "[] x");
        // The byte 0xff cannot occur in UTF-8, so the text is refused while it is being parsed.
        row("bad utf-8", "[\"\xff\"]");
        row("unicode",
            "[" + stationWith("\"name\":\"\\u4e2d\xe5\x9b\xbd \xf0\x9f\x93\xbb\"") + "]");
    }
    void agreesWithDocumentReading() {
        QFETCH(QByteArray, text);
        const std::string json = text.toStdString();
        // Worked out first and by the plain way, so a change in Station::fromJson moves the
        // expected value with it.
        const QByteArray expected = outcome([&] { return viaDocument(json); });
        QCOMPARE(outcome([&] { return StationListReader::read(json); }), expected);
    }

    // Checks fixed values, because a comparison of the two readers alone would miss a mistake they
    // both make.
    void readsFieldsLikeFromJson() {
        const auto stations = StationListReader::read("[" + kStation + "]");
        QCOMPARE(stations.size(), std::size_t(1));
        QCOMPARE(stations[0].favicon(), QStringLiteral("https://x.org/a.png"));
        QCOMPARE(stations[0].tags(), (QStringList{QStringLiteral("pop"), QStringLiteral("news")}));
    }
};

QTEST_GUILESS_MAIN(TestStationListReader)
#include "tst_station_list_reader.moc"
