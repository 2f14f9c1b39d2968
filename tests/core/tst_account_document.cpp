/*
 * Checks how an account document is read and how favorites are changed in it. Reading goes through
 * an AccountDocument view, which takes malformed parts as empty instead of throwing. Adding and
 * removing work on the JSON itself, whose stored form is compared as text.
 */
#include "core/model/account_document.h"

#include <QTest>

using Json = nlohmann::ordered_json;

class TestAccountDocument : public QObject {
    Q_OBJECT

private slots:
    void listsByName() {
        const AccountState document = Json::parse(R"({
            "favorites": [{"stationId": "a"}, {"stationId": 5}, "x", {"stationId": "b"}],
            "recent": [{"stationId": "c"}, {"stationId": "a"}],
            "alarms": [{"stationId": "d"}, {"stationId": "c"}],
            "settings": {"theme": "dark"}
        })");
        const AccountDocument view(document);
        // The raw list keeps the two malformed entries; only the id lookups pass over them.
        QCOMPARE(view.favorites().size(), 4U);
        QVERIFY(view.settings() == Json({{"theme", "dark"}}));
        QVERIFY(view.isFavorite(QStringLiteral("b")));
        QVERIFY(!view.isFavorite(QStringLiteral("c")));
        QCOMPARE(view.recentStationIds(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
        // Ids come from favorites, then recent, then alarms, each at its first place: a and b,
        // then c as a is already there, then d.
        QCOMPARE(view.referencedStationIds(),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                              QStringLiteral("d")}));
    }

    void favoritesAreAddedAndRemovedInTheStoredForm() {
        // The list is a string here, so the first addition has to put an array in its place.
        AccountState document = Json{{"favorites", "broken"}};
        addFavorite(document, QStringLiteral("a"), 1700000000);
        addFavorite(document, QStringLiteral("b"), 1700000001);
        // The ordered JSON keeps insertion order, so this text also fixes the order of the keys.
        QCOMPARE(QString::fromStdString(document.dump()),
                 QStringLiteral(R"({"favorites":[{"stationId":"a","addedAt":1700000000,)"
                                R"("groupId":"default","playSeconds":0},{"stationId":"b",)"
                                R"("addedAt":1700000001,"groupId":"default","playSeconds":0}]})"));
        removeFavorite(document, QStringLiteral("a"));
        QVERIFY(!AccountDocument(document).isFavorite(QStringLiteral("a")));
        QVERIFY(AccountDocument(document).isFavorite(QStringLiteral("b")));
    }

    void malformedListsReadAsEmpty() {
        // Covers both kinds of bad input: favorites and settings have the wrong type, while recent
        // and alarms are absent.
        const AccountState document = Json{{"favorites", "no"}, {"settings", Json::array()}};
        const AccountDocument view(document);
        QVERIFY(view.favorites().empty());
        QVERIFY(view.recent().empty());
        QVERIFY(view.alarms().empty());
        QVERIFY(view.settings().empty());
        QVERIFY(view.referencedStationIds().isEmpty());
        const AccountState notAnObject = Json::array();
        QVERIFY(AccountDocument(notAnObject).favorites().empty());
    }
};

QTEST_GUILESS_MAIN(TestAccountDocument)
#include "tst_account_document.moc"
