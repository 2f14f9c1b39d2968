/*
 * Checks how a Station is read from the service's JSON, what it derives from the fields and how it
 * is written back. The tests start from validStation() and change or drop one key through
 * stationWith() and stationWithout(), so a result can be traced to that key. Required fields of a
 * wrong type make fromJson() throw, whereas unusable logo fields just read as empty. The logo path
 * rules are tested both directly and through logoUrl(), which gives an address only for a path
 * that passes them.
 */
#include "build_settings.h"
#include "core/model/model_errors.h"
#include "core/model/station.h"

#include <QList>
#include <QTest>

#include <optional>

using Json = nlohmann::ordered_json;

namespace {

// The JSON library turns a braced list into an object only when each element is a pair that starts
// with a string. The outer list is therefore an object, while {"pop", "news"} becomes an array of
// two texts.
Json validStation() {
    return {{"id", "s1"},
            {"name", "Radio One"},
            {"country_code", "DE"},
            {"favicon", "https://example.org/a.png"},
            {"local_favicon", "12/radio_one.png"},
            {"stream_url", "https://example.org/stream"},
            {"language", {"german"}},
            {"tags", {"pop", "news"}}};
}

// Assigning to an existing key keeps its place in the ordered object; a new key would go to the
// end.
Json stationWith(const char *key, const Json &value) {
    Json station = validStation();
    station[key] = value;
    return station;
}

Json stationWithout(const char *key) {
    Json station = validStation();
    station.erase(key);
    return station;
}

// Builds a path in the hex form: hexPath(64) is "ab/", 64 zeros and ".png". Other counts give a
// name of the wrong length.
QString hexPath(int digits) {
    return QStringLiteral("ab/") + QString(digits, u'0') + ".png";
}

} // namespace

class TestStation : public QObject {
    Q_OBJECT

private slots:
    void readsRequiredFields() {
        const Station station = Station::fromJson(validStation());
        QCOMPARE(station.id(), QStringLiteral("s1"));
        QCOMPARE(station.name(), QStringLiteral("Radio One"));
        QCOMPARE(station.countryCode(), QStringLiteral("DE"));
        QCOMPARE(station.streamUrl(), QStringLiteral("https://example.org/stream"));
        QCOMPARE(station.language(), QStringList{QStringLiteral("german")});
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(station.tags(), (QStringList{QStringLiteral("pop"), QStringLiteral("news")}));
    }

    // Rows hold raw JSON text, so the parser decodes the escapes: "\\t" in the source is \t in the
    // JSON and a real tab in the value.
    void readsLogoFields_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << QByteArray("\"  https://x.org/a.png \"")
                                 << "https://x.org/a.png";
        QTest::newRow("tabs and newlines")
            << QByteArray("\"\\thttps://x.org/b\\n\"") << "https://x.org/b";
        // A logo field that is not text counts as no logo; the same mistake in a required field is
        // an error, as in rejectsMalformedStation().
        QTest::newRow("number") << QByteArray("42") << "";
        QTest::newRow("null") << QByteArray("null") << "";
        QTest::newRow("list") << QByteArray("[\"a\"]") << "";
        QTest::newRow("empty") << QByteArray("\"\"") << "";
    }
    void readsLogoFields() {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        const Json parsed = Json::parse(value.toStdString());
        QCOMPARE(Station::fromJson(stationWith("favicon", parsed)).favicon(), expected);
        QCOMPARE(Station::fromJson(stationWith("local_favicon", parsed)).localFavicon(), expected);
    }

    // Without a local path there is nothing to build an address from, so logoUrl() is empty as
    // well.
    void missingLogoFieldsReadAsEmpty() {
        Json json = validStation();
        json.erase("favicon");
        json.erase("local_favicon");
        const Station station = Station::fromJson(json);
        QCOMPARE(station.favicon(), QString());
        QCOMPARE(station.localFavicon(), QString());
        QCOMPARE(station.logoUrl(), QString());
    }

    void rejectsMalformedStation_data() {
        QTest::addColumn<QByteArray>("json");
        const auto row = [](const char *name, const Json &json) {
            QTest::newRow(name) << QByteArray::fromStdString(json.dump());
        };
        // Six required keys, each once missing and once null, give 12 rows; a null must not pass
        // for an empty text or list.
        for (const char *key : {"id", "name", "country_code", "stream_url", "language", "tags"}) {
            row(qPrintable(QStringLiteral("missing %1").arg(QLatin1String(key))),
                stationWithout(key));
            row(qPrintable(QStringLiteral("null %1").arg(QLatin1String(key))),
                stationWith(key, nullptr));
        }
        row("number id", stationWith("id", 7));
        row("list name", stationWith("name", Json::array({"a"})));
        row("bool country", stationWith("country_code", true));
        row("object stream", stationWith("stream_url", Json::object()));
        row("text language", stationWith("language", "german"));
        // One wrong element spoils the whole list; it is not skipped.
        row("number in tags", stationWith("tags", Json::array({"pop", 3})));
        row("null in language", stationWith("language", Json::array({nullptr})));
        // The station inside is valid, but the outermost value must be the object itself.
        row("array", Json::array({validStation()}));
        row("text", Json("station"));
        row("null", Json());
    }
    void rejectsMalformedStation() {
        QFETCH(QByteArray, json);
        // Parsing happens inside the checked expression, but a parse error has another type and
        // would fail the test, so the exception must come from fromJson().
        QVERIFY_THROWS_EXCEPTION(StationFormatError,
                                 (void)Station::fromJson(Json::parse(json.toStdString())));
        // The type error is an invalid argument, so callers may catch the standard kind.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 (void)Station::fromJson(Json::parse(json.toStdString())));
    }

    // Comparing the dumped text makes the key order count. The spaces around the favicon and the
    // unknown key "extra" must be gone from the output.
    void writesKeysInOrderAndReadsBack() {
        Json json = validStation();
        json["favicon"] = "  https://x.org/a.png  ";
        json["extra"] = 1;
        const Station station = Station::fromJson(json);
        const Json written = station.toJson();
        QCOMPARE(
            QByteArray::fromStdString(written.dump()),
            QByteArray("{\"id\":\"s1\",\"name\":\"Radio One\",\"country_code\":\"DE\","
                       "\"favicon\":\"https://x.org/a.png\",\"local_favicon\":\"12/radio_one.png\","
                       "\"stream_url\":\"https://example.org/stream\",\"language\":[\"german\"],"
                       "\"tags\":[\"pop\",\"news\"]}"));
        // Reading the output and writing it again must change nothing more, so trimming happens
        // once and is then stable.
        QCOMPARE(QByteArray::fromStdString(Station::fromJson(written).toJson().dump()),
                 QByteArray::fromStdString(written.dump()));
    }

    void keepsNonAsciiText() {
        const Station station = Station::fromJson(stationWith("name", "中国之声 – Ünïcode"));
        QCOMPARE(station.name(), QStringLiteral("中国之声 – Ünïcode"));
        QCOMPARE(QString::fromStdString(station.toJson()["name"].get<std::string>()),
                 QStringLiteral("中国之声 – Ünïcode"));
    }

    // Two forms are accepted: a lowercase hex folder with a name of 64 lowercase hex digits, and a
    // folder of two decimal digits with a freer name of up to 128 characters.
    void logoUrl_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("hex png") << hexPath(64) << true;
        QTest::newRow("hex jpg") << QStringLiteral("0f/") + QString(64, u'a') + ".jpg" << true;
        QTest::newRow("named webp") << QStringLiteral("07/Some_Name-1.webp") << true;
        QTest::newRow("named gif 128")
            << QStringLiteral("99/") + QString(128, u'x') + ".gif" << true;
        QTest::newRow("named 129") << QStringLiteral("99/") + QString(129, u'x') + ".gif" << false;
        QTest::newRow("upper hex digit")
            << QStringLiteral("ab/A") + QString(63, u'0') + ".png" << false;
        QTest::newRow("upper hex folder")
            << QStringLiteral("AB/") + QString(64, u'0') + ".png" << false;
        // 63 characters would be short enough for a named file, but the folder "ab" belongs to the
        // hex form, which needs exactly 64.
        QTest::newRow("63 hex digits") << hexPath(63) << false;
        QTest::newRow("jpeg") << QStringLiteral("ab/") + QString(64, u'0') + ".jpeg" << false;
        QTest::newRow("upper extension") << QStringLiteral("12/name.PNG") << false;
        QTest::newRow("leading slash") << QStringLiteral("/") + hexPath(64) << false;
        // A pattern that ends in a plain $ would also match before a final newline, so this row
        // demands a match to the very end.
        QTest::newRow("trailing newline") << hexPath(64) + "\n" << false;
        QTest::newRow("parent folder") << QStringLiteral("12/../x.png") << false;
        QTest::newRow("dot in name") << QStringLiteral("12/a.b.png") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void logoUrl() {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QCOMPARE(validStationLogoPath(path), valid);
        if (path != path.trimmed()) {
            return; // Reading trims the path, so the station sees another one.
        }
        const Station station = Station::fromJson(stationWith("local_favicon", path.toStdString()));
        // A refused path does not make reading fail; the station is still built and only its logo
        // address is empty.
        QCOMPARE(station.logoUrl(), valid ? QString::fromUtf8(kStationLogoBase) + path : QString());
    }

    void trimmedLogoPathGivesUrl() {
        const Station station =
            Station::fromJson(stationWith("local_favicon", " 12/radio_one.png "));
        QCOMPARE(station.logoUrl(), QString::fromUtf8(kStationLogoBase) + "12/radio_one.png");
        QVERIFY(station.logoUrl().startsWith(QString::fromUtf8(kStationLogoBase)));
        // The base ends in a slash, which is why the path can be appended without a separator.
        QVERIFY(QString::fromUtf8(kStationLogoBase).endsWith(QStringLiteral("/station-logos/")));
    }

    void flag_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("flag");
        // A flag is two regional indicator characters, one per letter counted from A: C is U+1F1E6
        // + 2 and N is U+1F1E6 + 13. Codes that are not two capitals from A to Z give the globe.
        QTest::newRow("CN") << "CN" << QStringLiteral("🇨🇳");
        QTest::newRow("DE") << "DE" << QStringLiteral("🇩🇪");
        QTest::newRow("cn") << "cn" << QStringLiteral("🌐");
        QTest::newRow("CHN") << "CHN" << QStringLiteral("🌐");
        QTest::newRow("C1") << "C1" << QStringLiteral("🌐");
        QTest::newRow("empty") << "" << QStringLiteral("🌐");
        // Ä is an upper-case letter in Unicode but lies outside A to Z, so a general upper-case
        // test would not be enough.
        QTest::newRow("non-ASCII capital") << QStringLiteral("ÄB") << QStringLiteral("🌐");
    }
    void flag() {
        QFETCH(QString, code);
        QFETCH(QString, flag);
        QCOMPARE(Station::fromJson(stationWith("country_code", code.toStdString())).flag(), flag);
    }

    // Station must be copyable and assignable. The optional holds its own copy, so it stays valid
    // when append() moves the list's storage.
    void storesInContainers() {
        QList<Station> stations{Station::fromJson(validStation())};
        std::optional<Station> current = stations.front();
        stations.append(Station::fromJson(stationWith("id", "s2")));
        current = stations.back();
        QCOMPARE(current->id(), QStringLiteral("s2"));
    }
};

// The tests need no window, so a core application is enough. The moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
