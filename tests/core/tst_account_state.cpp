/*
 * Pins down how an account document is created, repaired and updated, by comparing its serialized
 * text with exact expected JSON. Most cases come in pairs: a slot ending in _data fills a table of
 * rows, and the slot of the same name runs once per row, builds a document, makes one call and
 * compares the part that call may change. Json is an ordered type, so the expected texts fix key
 * order as well as values: existing keys keep their place and filled-in keys go to the end. Every
 * case builds its own document, so none depends on another having run.
 */
#include "core/model/account_state.h"
#include "core/model/model_errors.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// Dumps without whitespace and in insertion order, so comparing two results also catches a moved
// key or an integer that became a real number.
QByteArray text(const Json &json) {
    return QByteArray::fromStdString(json.dump());
}

// Malformed text throws here, before the call under test. The text "null" is valid and gives a
// JSON null, which several rows rely on.
Json parse(const QByteArray &json) {
    return Json::parse(json.toStdString());
}

// A document whose settings are `settings` and whose other lists are given.
Json documentWith(const Json &settings, const Json &favorites = Json::array(),
                  const Json &alarms = Json::array()) {
    // Starting from emptyState() supplies "recent" as well. The settings are replaced whole, not
    // merged, so defaults cannot hide a key that a row leaves out.
    Json document = emptyState();
    document["favorites"] = favorites;
    document["alarms"] = alarms;
    document["settings"] = settings;
    return document;
}

// Builds distinct stations with the newest first: recentOf(50) runs from s0 played at 1000 down to
// s49 played at 951.
Json recentOf(int count) {
    Json recent = Json::array();
    for (int i = 0; i < count; ++i) {
        recent.push_back({{"stationId", "s" + std::to_string(i)}, {"playedAt", 1000 - i}});
    }
    return recent;
}

} // namespace

// Qt Test finds the private slots through the meta-object, which is why the class needs Q_OBJECT
// and the .moc include at the end of the file.
class TestAccountState : public QObject {
    Q_OBJECT

private slots:
    void emptyStateHasDefaultsInOrder() {
        QCOMPARE(text(emptyState()),
                 QByteArray(R"({"favorites":[],"recent":[],"alarms":[],"settings":{)"
                            R"("favoriteSort":"manual","favoriteView":"list","favoriteGroups":[],)"
                            R"("alarmFadeEnabled":false,"alarmFadeStart":10,"alarmFadeEnd":70,)"
                            R"("alarmFadeSeconds":30}})"));
    }

    // Edits both a list and a nested setting of one document, then checks that neither shows up in
    // the next one.
    void emptyStateReturnsFreshDocuments() {
        Json first = emptyState();
        first["favorites"].push_back(1);
        first["settings"]["favoriteSort"] = "name";
        const Json second = emptyState();
        QVERIFY(second["favorites"].empty());
        QCOMPARE(text(second["settings"]["favoriteSort"]), QByteArray(R"("manual")"));
    }

    // Defaults must already be in normalized form: nothing is added, changed or reordered.
    void normalizingEmptyStateChangesNothing() {
        Json document = emptyState();
        normalizeFavoriteState(document);
        QCOMPARE(text(document), text(emptyState()));
    }

    void normalizesSettings_data() {
        // Column types are checked at run time against what is streamed in. A bare string literal
        // is stored as a QString, so JSON cells are wrapped in QByteArray.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("expected");
        // Shows the order in which missing keys are appended. favoriteSort and favoriteView are
        // not filled in, although emptyState() has them.
        QTest::newRow("all missing")
            << QByteArray("{}")
            << QByteArray(R"({"favoriteGroups":[],"alarmFadeEnabled":false,"alarmFadeStart":10,)"
                          R"("alarmFadeEnd":70,"alarmFadeSeconds":30})");
        // Start 5 rises to its minimum 10, end 3 rises to that start, and 90 seconds drops to the
        // maximum 60.
        QTest::newRow("below and above range")
            << QByteArray(R"({"alarmFadeStart":5,"alarmFadeEnd":3,"alarmFadeSeconds":90})")
            << QByteArray(R"({"alarmFadeStart":10,"alarmFadeEnd":10,"alarmFadeSeconds":60,)"
                          R"("favoriteGroups":[],"alarmFadeEnabled":false})");
        // A real number counts as the wrong kind and gives the default 10; it is not truncated to
        // 55.
        QTest::newRow("real start is not an integer")
            << QByteArray(R"({"alarmFadeStart":55.5})")
            << QByteArray(R"({"alarmFadeStart":10,"favoriteGroups":[],"alarmFadeEnabled":false,)"
                          R"("alarmFadeEnd":70,"alarmFadeSeconds":30})");
        QTest::newRow("start and end above 100")
            << QByteArray(R"({"alarmFadeStart":150,"alarmFadeEnd":200})")
            << QByteArray(R"({"alarmFadeStart":100,"alarmFadeEnd":100,"favoriteGroups":[],)"
                          R"("alarmFadeEnabled":false,"alarmFadeSeconds":30})");
        QTest::newRow("texts give defaults")
            << QByteArray(R"({"alarmFadeStart":"40","alarmFadeEnd":"80","alarmFadeSeconds":"20"})")
            << QByteArray(R"({"alarmFadeStart":10,"alarmFadeEnd":70,"alarmFadeSeconds":30,)"
                          R"("favoriteGroups":[],"alarmFadeEnabled":false})");
        // The lower bound of the end is the repaired start, not a fixed 10, so 20 becomes 60. The
        // start therefore has to be settled before the end.
        QTest::newRow("end below a valid start")
            << QByteArray(R"({"alarmFadeStart":60,"alarmFadeEnd":20,"alarmFadeSeconds":10})")
            << QByteArray(R"({"alarmFadeStart":60,"alarmFadeEnd":60,"alarmFadeSeconds":10,)"
                          R"("favoriteGroups":[],"alarmFadeEnabled":false})");
        // The end is the largest unsigned 64-bit value. Read as signed it would be -1 and land on
        // the lower bound, but the expected 100 requires it to count as huge. Seconds of -1 give
        // the minimum 10, not the default 30, so integers out of range are clamped while other
        // kinds get the default.
        QTest::newRow("negative and huge")
            << QByteArray(
                   R"({"alarmFadeStart":-5,"alarmFadeEnd":18446744073709551615,"alarmFadeSeconds":-1})")
            << QByteArray(R"({"alarmFadeStart":10,"alarmFadeEnd":100,"alarmFadeSeconds":10,)"
                          R"("favoriteGroups":[],"alarmFadeEnabled":false})");
        // alarmFadeEnabled is filled in only when its key is missing, whereas favoriteGroups must
        // be a list and is replaced in place otherwise.
        QTest::newRow("enabled of any kind stays")
            << QByteArray(R"({"alarmFadeEnabled":"yes","favoriteGroups":{}})")
            << QByteArray(R"({"alarmFadeEnabled":"yes","favoriteGroups":[],"alarmFadeStart":10,)"
                          R"("alarmFadeEnd":70,"alarmFadeSeconds":30})");
        QTest::newRow("enabled null stays")
            << QByteArray(R"({"alarmFadeEnabled":null,"favoriteGroups":null})")
            << QByteArray(R"({"alarmFadeEnabled":null,"favoriteGroups":[],"alarmFadeStart":10,)"
                          R"("alarmFadeEnd":70,"alarmFadeSeconds":30})");
        QTest::newRow("other keys kept in place")
            << QByteArray(R"({"favoriteSort":"name","alarmFadeSeconds":45,"x":1})")
            << QByteArray(R"({"favoriteSort":"name","alarmFadeSeconds":45,"x":1,)"
                          R"("favoriteGroups":[],"alarmFadeEnabled":false,"alarmFadeStart":10,)"
                          R"("alarmFadeEnd":70})");
        // Null settings act like an empty object; a list or a text is rejected instead, as
        // rejectsUnrepairableDocument shows.
        QTest::newRow("null settings")
            << QByteArray("null")
            << QByteArray(R"({"favoriteGroups":[],"alarmFadeEnabled":false,"alarmFadeStart":10,)"
                          R"("alarmFadeEnd":70,"alarmFadeSeconds":30})");
    }
    void normalizesSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, expected);
        Json document = documentWith(parse(settings));
        normalizeFavoriteState(document);
        QCOMPARE(text(document["settings"]), expected);
    }

    // Only the settings object is created. The absent "alarms" key stays absent, and the odd entry
    // in "recent" is left alone.
    void missingSettingsAreAppended() {
        Json document = Json::parse(R"({"favorites":[],"recent":[1]})");
        normalizeFavoriteState(document);
        QCOMPARE(text(document),
                 QByteArray(R"({"favorites":[],"recent":[1],"settings":{"favoriteGroups":[],)"
                            R"("alarmFadeEnabled":false,"alarmFadeStart":10,"alarmFadeEnd":70,)"
                            R"("alarmFadeSeconds":30}})"));
    }

    void normalizesFavorites_data() {
        QTest::addColumn<QByteArray>("favorites");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("known group kept")
            << QByteArray(R"([{"stationId":"a","addedAt":1,"groupId":"group-1","playSeconds":5}])")
            << QByteArray(R"([{"stationId":"a","addedAt":1,"groupId":"group-1","playSeconds":5}])");
        // "group-9" does occur in the group list of normalizesFavorites, but as a bare text and
        // not as an object with an id, so it does not count as known.
        QTest::newRow("deleted group moves to default")
            << QByteArray(R"([{"stationId":"a","groupId":"group-9","playSeconds":5}])")
            << QByteArray(R"([{"stationId":"a","groupId":"default","playSeconds":5}])");
        QTest::newRow("negative seconds")
            << QByteArray(R"([{"stationId":"a","groupId":"default","playSeconds":-3}])")
            << QByteArray(R"([{"stationId":"a","groupId":"default","playSeconds":0}])");
        QTest::newRow("text seconds")
            << QByteArray(R"([{"stationId":"a","groupId":"default","playSeconds":"12"}])")
            << QByteArray(R"([{"stationId":"a","groupId":"default","playSeconds":0}])");
        QTest::newRow("real seconds")
            << QByteArray(R"([{"stationId":"a","groupId":"default","playSeconds":1.5}])")
            << QByteArray(R"([{"stationId":"a","groupId":"default","playSeconds":0}])");
        QTest::newRow("keys missing are appended")
            << QByteArray(R"([{"stationId":"a","addedAt":3}])")
            << QByteArray(R"([{"stationId":"a","addedAt":3,"groupId":"default","playSeconds":0}])");
        // The group list holds an object whose id is the number 7, yet a numeric groupId still
        // falls back to "default".
        QTest::newRow("group id of another kind")
            << QByteArray(R"([{"groupId":7,"playSeconds":0}])")
            << QByteArray(R"([{"groupId":"default","playSeconds":0}])");
        // The text "7" does not match the numeric id 7 either; no conversion takes place between
        // the two kinds.
        QTest::newRow("group whose id is not text is unknown")
            << QByteArray(R"([{"groupId":"7","playSeconds":0}])")
            << QByteArray(R"([{"groupId":"default","playSeconds":0}])");
        QTest::newRow("other entries untouched")
            << QByteArray(R"([1,"x",null,[]])") << QByteArray(R"([1,"x",null,[]])");
    }
    void normalizesFavorites() {
        QFETCH(QByteArray, favorites);
        QFETCH(QByteArray, expected);
        // One usable group followed by three malformed entries: a numeric id, a bare text and an
        // object without an id. The last check of this slot requires them to survive, because
        // normalization reads the groups but does not clean the list.
        const Json groups = Json::parse(
            R"([{"id":"group-1","name":"A","createdAt":1},{"id":7},"group-9",{"name":"B"}])");
        Json document = documentWith({{"favoriteGroups", groups}}, parse(favorites));
        normalizeFavoriteState(document);
        QCOMPARE(text(document["favorites"]), expected);
        QCOMPARE(text(document["settings"]["favoriteGroups"]), text(groups));
    }

    void normalizesAlarms_data() {
        QTest::addColumn<QByteArray>("alarms");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("missing type and weekdays")
            << QByteArray(R"([{"id":"1","time":"07:05"}])")
            << QByteArray(R"([{"id":"1","time":"07:05","type":"weekly","weekdays":[]}])");
        // Only a missing key gets "weekly"; a null that is present is kept, and so are the filled
        // weekdays.
        QTest::newRow("null type stays null") << QByteArray(R"([{"type":null,"weekdays":[1,2]}])")
                                              << QByteArray(R"([{"type":null,"weekdays":[1,2]}])");
        QTest::newRow("cycle untouched")
            << QByteArray(R"([{"type":"cycle","weekdays":[],"workDays":2}])")
            << QByteArray(R"([{"type":"cycle","weekdays":[],"workDays":2}])");
        QTest::newRow("other entries untouched")
            << QByteArray(R"([3,"a"])") << QByteArray(R"([3,"a"])");
    }
    void normalizesAlarms() {
        QFETCH(QByteArray, alarms);
        QFETCH(QByteArray, expected);
        Json document = documentWith(emptyState()["settings"], Json::array(), parse(alarms));
        normalizeFavoriteState(document);
        QCOMPARE(text(document["alarms"]), expected);
    }

    void missingOrNullListsAreTreatedAsEmpty_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("missing") << QByteArray(R"({"settings":{}})");
        QTest::newRow("null") << QByteArray(R"({"favorites":null,"alarms":null,"recent":5})");
    }
    void missingOrNullListsAreTreatedAsEmpty() {
        QFETCH(QByteArray, document);
        Json json = parse(document);
        const Json before = json;
        normalizeFavoriteState(json);
        // The null fallback makes an absent key and a stored null compare alike, while a newly
        // inserted empty list would dump as [] and fail.
        QCOMPARE(text(json.value("favorites", Json())), text(before.value("favorites", Json())));
        QCOMPARE(text(json.value("alarms", Json())), text(before.value("alarms", Json())));
        // On a non-const document, operator[] inserts null for a missing key, which matches the
        // fallback on the other side. The const copy has to use value(), since operator[] must not
        // be used there for an absent key.
        QCOMPARE(text(json["recent"]), text(before.value("recent", Json())));
    }

    // Null is tolerated for settings and lists but not for the document itself. A container of the
    // wrong kind is refused even when it is empty.
    void rejectsUnrepairableDocument_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("settings a list") << QByteArray(R"({"settings":[]})");
        QTest::newRow("settings a text") << QByteArray(R"({"settings":"x"})");
        QTest::newRow("favorites an object") << QByteArray(R"({"favorites":{}})");
        QTest::newRow("favorites a number") << QByteArray(R"({"favorites":1})");
        QTest::newRow("alarms a text") << QByteArray(R"({"alarms":"x"})");
        QTest::newRow("document a list") << QByteArray("[]");
        QTest::newRow("document null") << QByteArray("null");
    }
    void rejectsUnrepairableDocument() {
        QFETCH(QByteArray, document);
        Json json = parse(document);
        QVERIFY_THROWS_EXCEPTION(AccountStateFormatError, normalizeFavoriteState(json));
    }

    void recordsRecent_data() {
        QTest::addColumn<QByteArray>("recent");
        QTest::addColumn<QString>("stationId");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("into empty")
            << QByteArray("[]") << "a" << QByteArray(R"([{"stationId":"a","playedAt":500}])");
        // The replayed station loses its old entry and gets a new one in front with the new time;
        // the others keep their relative order.
        QTest::newRow("third moves to front")
            << QByteArray(R"([{"stationId":"x","playedAt":3},{"stationId":"y","playedAt":2},)"
                          R"({"stationId":"a","playedAt":1}])")
            << "a"
            << QByteArray(R"([{"stationId":"a","playedAt":500},{"stationId":"x","playedAt":3},)"
                          R"({"stationId":"y","playedAt":2}])");
        QTest::newRow("every duplicate removed")
            << QByteArray(R"([{"stationId":"a","playedAt":3},{"stationId":"a","playedAt":2}])")
            << "a" << QByteArray(R"([{"stationId":"a","playedAt":500}])");
        QTest::newRow("missing list")
            << QByteArray("null") << "a" << QByteArray(R"([{"stationId":"a","playedAt":500}])");
    }
    void recordsRecent() {
        QFETCH(QByteArray, recent);
        QFETCH(QString, stationId);
        QFETCH(QByteArray, expected);
        Json document = emptyState();
        // Overwrites the empty list, so the "missing list" row stores a null under "recent" rather
        // than removing the key.
        document["recent"] = parse(recent);
        recordRecent(document, stationId, 500);
        QCOMPARE(text(document["recent"]), expected);
    }

    void recentKeepsNewestFifty() {
        Json document = emptyState();
        document["recent"] = recentOf(50);
        // Fifty entries plus the new one make 51, so the oldest, s49, drops out and s48 becomes
        // the last.
        recordRecent(document, QStringLiteral("new"), 2000);
        QCOMPARE(int(document["recent"].size()), 50);
        QCOMPARE(text(document["recent"][0]["stationId"]), QByteArray(R"("new")"));
        QCOMPARE(text(document["recent"][49]["stationId"]), QByteArray(R"("s48")"));

        // An over-long stored list is cut back to fifty too.
        document["recent"] = recentOf(60);
        // Removing the old s0 leaves 59 entries and the new one makes 60. After the cut, s0 is
        // followed by s1 to s49; without the removal the last would be s48.
        recordRecent(document, QStringLiteral("s0"), 2000);
        QCOMPARE(int(document["recent"].size()), 50);
        QCOMPARE(text(document["recent"][49]["stationId"]), QByteArray(R"("s49")"));
    }

    void recordsFavoritePlayback_data() {
        QTest::addColumn<QByteArray>("favorites");
        QTest::addColumn<QString>("stationId");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QByteArray>("expected");
        // The same station twice, to show that only the first match receives the seconds.
        const QByteArray two(R"([{"stationId":"a","groupId":"default","playSeconds":10},)"
                             R"({"stationId":"a","groupId":"default","playSeconds":1}])");
        QTest::newRow("adds to first match")
            << two << "a" << qint64(5)
            << QByteArray(R"([{"stationId":"a","groupId":"default","playSeconds":15},)"
                          R"({"stationId":"a","groupId":"default","playSeconds":1}])");
        QTest::newRow("zero seconds") << two << "a" << qint64(0) << two;
        QTest::newRow("negative seconds") << two << "a" << qint64(-4) << two;
        // Playing a station that is not a favorite does not create an entry for it.
        QTest::newRow("not a favorite") << two << "b" << qint64(5) << two;
        // The stored -3 is repaired to 0 before 5 is added, giving 5 and not 2. The appended
        // groupId shows that the document was normalized on the way, and the number 7 is passed
        // over.
        QTest::newRow("bad seconds start at zero")
            << QByteArray(R"([7,{"stationId":"a","playSeconds":-3}])") << "a" << qint64(5)
            << QByteArray(R"([7,{"stationId":"a","playSeconds":5,"groupId":"default"}])");
        // 9223372036854775800 plus 100 would exceed the signed 64-bit maximum by 93, so the total
        // has to stop at that maximum instead of wrapping to a negative number.
        QTest::newRow("saturates")
            << QByteArray(
                   R"([{"stationId":"a","groupId":"default","playSeconds":9223372036854775800}])")
            << "a" << qint64(100)
            << QByteArray(
                   R"([{"stationId":"a","groupId":"default","playSeconds":9223372036854775807}])");
    }
    void recordsFavoritePlayback() {
        QFETCH(QByteArray, favorites);
        QFETCH(QString, stationId);
        QFETCH(qint64, seconds);
        QFETCH(QByteArray, expected);
        Json document = documentWith(emptyState()["settings"], parse(favorites));
        recordFavoritePlayback(document, stationId, seconds);
        QCOMPARE(text(document["favorites"]), expected);
    }

    // Settings that are a list would make normalization throw, so an unchanged document shows that
    // zero seconds returns before that step.
    void zeroSecondsSkipsNormalization() {
        Json document = Json::parse(R"({"settings":[]})");
        recordFavoritePlayback(document, QStringLiteral("a"), 0);
        QCOMPARE(text(document), QByteArray(R"({"settings":[]})"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAccountState)
#include "tst_account_state.moc"
