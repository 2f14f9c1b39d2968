#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/account/favorite_groups.h"
#include "core/account/favorite_order.h"
#include "tests/support/json_to_string.h"

#include <QStandardPaths>
#include <QTest>
#include <QtCore/qfloat16.h>

#include <stdexcept>

using Json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(Json)

namespace {

Json favorite(const char *stationId, const char *groupId, std::int64_t addedAt,
              std::int64_t playSeconds = 0) {
    return {{"stationId", stationId},
            {"addedAt", addedAt},
            {"groupId", groupId},
            {"playSeconds", playSeconds}};
}

Json group(const char *id, const char *name) {
    return {{"id", id}, {"name", name}, {"createdAt", 1}};
}

AccountState document(Json favorites, Json groups = Json::array()) {
    AccountState state = emptyState();
    state["favorites"] = std::move(favorites);
    state["settings"]["favoriteGroups"] = std::move(groups);
    return state;
}

QStringList stationIds(const AccountState &state) {
    QStringList ids;
    for (const Json &entry : state["favorites"]) {
        ids.append(QString::fromStdString(entry["stationId"].get<std::string>()));
    }
    return ids;
}

} // namespace

class TestFavoriteGroups : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    void namesAreTrimmedAndBounded_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("trimmed") << QStringLiteral("  Jazz \t") << QStringLiteral("Jazz");
        QTest::newRow("40 code units") << QString(40, u'x') << QString(40, u'x');
        QTest::newRow("40 after trimming")
            << (QStringLiteral(" ") + QString(40, u'x') + QStringLiteral(" ")) << QString(40, u'x');
        // One emoji is two UTF-16 code units.
        QTest::newRow("20 emoji") << QString::fromUtf8("😀").repeated(20)
                                  << QString::fromUtf8("😀").repeated(20);
        QTest::newRow("41 code units") << QString(41, u'x') << QString();
        QTest::newRow("21 emoji") << QString::fromUtf8("😀").repeated(21) << QString();
        QTest::newRow("only spaces") << QStringLiteral("   ") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void namesAreTrimmedAndBounded() {
        QFETCH(QString, name);
        QFETCH(QString, accepted);
        if (accepted.isNull()) {
            try {
                (void)favoritegroups::checkedName(name);
                QFAIL("accepted");
            } catch (const std::invalid_argument &e) {
                QCOMPARE(QString::fromUtf8(e.what()),
                         QStringLiteral("Group names must be 1–40 characters"));
            }
            return;
        }
        QCOMPARE(favoritegroups::checkedName(name), accepted);
    }

    void namesAreUniqueIgnoringCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("exceptId");
        QTest::addColumn<bool>("unique");
        QTest::newRow("other case of a stored name") << "JAZZ" << QString() << false;
        QTest::newRow("new name") << "Rock" << QString() << true;
        QTest::newRow("the built-in group's name is not stored") << "Default" << QString() << true;
        QTest::newRow("a group's own name in another case") << "jAzZ"
                                                            << "group-1" << true;
        QTest::newRow("another group's name on rename") << "news"
                                                        << "group-1" << false;
    }

    void namesAreUniqueIgnoringCase() {
        QFETCH(QString, name);
        QFETCH(QString, exceptId);
        QFETCH(bool, unique);
        const AccountState state = document(
            Json::array(), Json::array({group("group-1", "Jazz"), group("group-2", "News")}));
        const std::optional<QString> except =
            exceptId.isNull() ? std::nullopt : std::optional(exceptId);
        bool refused = false;
        try {
            favoritegroups::requireUniqueName(state, name, except);
        } catch (const StateError &e) {
            refused = true;
            QCOMPARE(e.text(), QStringLiteral("A group with this name already exists"));
        }
        QCOMPARE(!refused, unique);
    }

    void editsOfGroupsAndFavorites_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Json>("favoritesAfter");
        QTest::addColumn<Json>("groupsAfter");

        const Json groups = Json::array({group("group-1", "Jazz"), group("group-2", "News")});
        QTest::newRow("delete moves the group's favorites to default, order kept")
            << "delete group-1"
            << Json::array({favorite("a", "default", 1), favorite("b", "default", 2),
                            favorite("c", "group-2", 3), favorite("d", "default", 4)})
            << Json::array({group("group-2", "News")});
        QTest::newRow("rename the first group of the id")
            << "rename group-2 Talk"
            << Json::array({favorite("a", "group-1", 1), favorite("b", "default", 2),
                            favorite("c", "group-2", 3), favorite("d", "group-1", 4)})
            << Json::array({group("group-1", "Jazz"), group("group-2", "Talk")});
        QTest::newRow("move the favorite")
            << "move c group-1"
            << Json::array({favorite("a", "group-1", 1), favorite("b", "default", 2),
                            favorite("c", "group-1", 3), favorite("d", "group-1", 4)})
            << groups;
        QTest::newRow("reorder keeps other groups in place")
            << "reorder group-1 1 0"
            << Json::array({favorite("d", "group-1", 4), favorite("b", "default", 2),
                            favorite("c", "group-2", 3), favorite("a", "group-1", 1)})
            << groups;
    }

    void editsOfGroupsAndFavorites() {
        QFETCH(QString, operation);
        QFETCH(Json, favoritesAfter);
        QFETCH(Json, groupsAfter);
        AccountState state =
            document(Json::array({favorite("a", "group-1", 1), favorite("b", "default", 2),
                                  favorite("c", "group-2", 3), favorite("d", "group-1", 4)}),
                     Json::array({group("group-1", "Jazz"), group("group-2", "News")}));
        const QStringList words = operation.split(u' ');
        if (words[0] == QLatin1String("delete")) {
            favoritegroups::remove(state, words[1]);
        } else if (words[0] == QLatin1String("rename")) {
            favoritegroups::rename(state, words[1], words[2]);
        } else if (words[0] == QLatin1String("move")) {
            favoritegroups::moveFavorite(state, words[1], words[2]);
        } else {
            favoritegroups::reorderInGroup(state, words[1], words[2].toInt(), words[3].toInt());
        }
        QCOMPARE(state["favorites"], favoritesAfter);
        QCOMPARE(state["settings"]["favoriteGroups"], groupsAfter);
    }

    // A favorite without "groupId" belongs to "default"; indexes count every favorite of the
    // group, whether its station is known or not.
    void reorderWithinTheDefaultGroup_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("first to last") << 0 << 2 << QStringList{"b", "x", "c", "a"};
        QTest::newRow("last to first") << 2 << 0 << QStringList{"c", "x", "a", "b"};
        QTest::newRow("in place") << 1 << 1 << QStringList{"a", "x", "b", "c"};
    }

    void reorderWithinTheDefaultGroup() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        AccountState state = document(Json::array({{{"stationId", "a"}},
                                                   favorite("x", "group-1", 1),
                                                   favorite("b", "default", 2),
                                                   {{"stationId", "c"}}}),
                                      Json::array({group("group-1", "Jazz")}));
        favoritegroups::reorderInGroup(state, QStringLiteral("default"), from, to);
        QCOMPARE(stationIds(state), order);
    }

    void refusedEditsChangeNothing_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("rename a missing group") << "rename group-9 X";
        QTest::newRow("delete a missing group") << "delete group-9";
        QTest::newRow("move a station that is no favorite") << "move z group-1";
        QTest::newRow("reorder from past the end") << "reorder group-1 2 0";
        QTest::newRow("reorder to past the end") << "reorder group-1 0 2";
        QTest::newRow("reorder negative") << "reorder group-1 -1 0";
        QTest::newRow("reorder in an empty group") << "reorder group-2 0 0";
    }

    void refusedEditsChangeNothing() {
        QFETCH(QString, operation);
        AccountState state =
            document(Json::array({favorite("a", "group-1", 1), favorite("b", "group-1", 2)}),
                     Json::array({group("group-1", "Jazz"), group("group-2", "News")}));
        const AccountState before = state;
        const QStringList words = operation.split(u' ');
        bool refused = false;
        try {
            if (words[0] == QLatin1String("delete")) {
                favoritegroups::remove(state, words[1]);
            } else if (words[0] == QLatin1String("rename")) {
                favoritegroups::rename(state, words[1], words[2]);
            } else if (words[0] == QLatin1String("move")) {
                favoritegroups::moveFavorite(state, words[1], words[2]);
            } else {
                favoritegroups::reorderInGroup(state, words[1], words[2].toInt(), words[3].toInt());
            }
        } catch (const StateError &) {
            refused = !words[0].startsWith(QLatin1String("reorder"));
        } catch (const std::out_of_range &) {
            refused = words[0].startsWith(QLatin1String("reorder"));
        }
        QVERIFY(refused);
        QCOMPARE(state, before);
    }

    void groupsExistAndCopy() {
        const AccountState state =
            document(Json::array(), Json::array({group("group-1", "Jazz"), 42}));
        QVERIFY(favoritegroups::exists(state, QStringLiteral("default")));
        QVERIFY(favoritegroups::exists(state, QStringLiteral("group-1")));
        QVERIFY(!favoritegroups::exists(state, QStringLiteral("group-2")));
        QCOMPARE(favoritegroups::groups(state), state["settings"]["favoriteGroups"]);
        QCOMPARE(favoritegroups::newGroupId(1700000000123456),
                 QStringLiteral("group-1700000000123456"));
        AccountState appended = state;
        favoritegroups::append(appended, QStringLiteral("group-5"), QStringLiteral("Talk"), 9);
        QCOMPARE(appended["settings"]["favoriteGroups"].back().dump(),
                 std::string(R"({"id":"group-5","name":"Talk","createdAt":9})"));
    }

    void sortRules_data() {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("added: newest first")
            << "added" << QString() << QStringList{"c", "b", "a", "d"};
        QTest::newRow("duration: equal seconds by newer addition")
            << "duration" << QString() << QStringList{"b", "a", "c", "d"};
        QTest::newRow("name: lower-cased, code unit order; unknown station as empty")
            << "name" << QString() << QStringList{"d", "a", "c", "b"};
        QTest::newRow("manual: as stored")
            << "manual" << QString() << QStringList{"a", "b", "c", "d"};
        QTest::newRow("unknown sort: as stored")
            << "random" << QString() << QStringList{"a", "b", "c", "d"};
        QTest::newRow("one group") << "added"
                                   << "group-1" << QStringList{"c", "a"};
        QTest::newRow("default group") << "manual"
                                       << "default" << QStringList{"b", "d"};
    }

    void sortRules() {
        QFETCH(QString, sort);
        QFETCH(QString, group);
        QFETCH(QStringList, order);
        const AccountState state = document(
            Json::array({favorite("a", "group-1", 100, 50), favorite("b", "default", 200, 50),
                         favorite("c", "group-1", 300, 10), favorite("d", "default", 50, 10)}),
            Json::array({::group("group-1", "Jazz")}));
        const auto nameOf = [](const QString &id) {
            static const QHash<QString, QString> names{
                {QStringLiteral("a"), QStringLiteral("alpha")},
                {QStringLiteral("b"), QStringLiteral("Zulu")},
                {QStringLiteral("c"), QStringLiteral("Beta")}};
            return names.value(id);
        };
        const std::optional<QString> groupId = group.isNull() ? std::nullopt : std::optional(group);
        QCOMPARE(favoriteorder::sortedStationIds(state, sort, groupId, nameOf), order);
    }

    void sortAndViewValues_data() {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<QString>("sort");
        QTest::newRow("stored") << Json("name") << "name";
        QTest::newRow("absent") << Json() << "manual";
    }

    void sortAndViewValues() {
        QFETCH(Json, stored);
        QFETCH(QString, sort);
        AccountState state = emptyState();
        if (stored.is_null()) {
            state["settings"].erase("favoriteSort");
        } else {
            state["settings"]["favoriteSort"] = stored;
        }
        QCOMPARE(favoriteorder::storedSort(state), sort);
        state["settings"]["favoriteSort"] = 3;
        QCOMPARE(favoriteorder::storedSort(state), QStringLiteral("manual"));
        for (const char *value : {"manual", "name", "added", "duration"}) {
            QVERIFY(favoriteorder::isSort(QString::fromLatin1(value)));
        }
        QVERIFY(!favoriteorder::isSort(QStringLiteral("Name")));
        QVERIFY(favoriteorder::isView(QStringLiteral("grid")));
        QVERIFY(!favoriteorder::isView(QStringLiteral("cards")));
    }
};

QTEST_GUILESS_MAIN(TestFavoriteGroups)
#include "tst_favorite_groups.moc"
