#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "tools/standin/server/standin_server.h"
#include "ui/search/facet_dropdown.h"
#include "ui/search/facet_option.h"
#include "ui/search/facet_options.h"
#include "ui/search/search_dialog.h"
#include "ui/search/search_values.h"
#include "ui/search/tag_facet.h"
#include "ui/search/tag_suggestions.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/widgets/modal_barrier.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <memory>
#include <set>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Blocks until the list has been read. The returned QList shares its data implicitly, so two calls
// answered from one read point at the same elements, which shippedListsCoverTheCatalogue() checks.
QList<FacetOption> shipped(const QString &kind) {
    QFuture<QList<FacetOption>> options = facetOptionsFor(kind);
    options.waitForFinished();
    return options.result();
}

// Decodes both texts as UTF-8, so rows may hold names outside ASCII.
FacetOption option(const char *value, const char *english, QHash<QString, QString> names) {
    return {QString::fromUtf8(value), QString::fromUtf8(english), std::move(names)};
}

// The query of a recorded request, decoded: name -> value.
QMap<QString, QString> queryOf(const CloudApiPeer::Request &request) {
    QMap<QString, QString> query;
    for (const QString &pair : QString::fromStdString(request.query).split(QLatin1Char('&'))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // A piece without an equals sign is skipped. That also covers an empty query, which splits
        // into one empty piece.
        if (equals < 0) {
            continue;
        }
        QByteArray value = pair.mid(equals + 1).toUtf8();
        // The plus signs must become spaces before the percent decoding. In the other order an
        // encoded plus would be lost: "a+b%2Bc" has to read "a b+c".
        value.replace('+', ' ');
        // Only the first equals sign separates name from value, so later ones stay in the value. A
        // repeated name keeps its last value.
        query.insert(pair.left(equals), QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return query;
}

// Picks the suggestion requests out of everything the peer has recorded, in the order of arrival,
// so that a test can count them and read their queries.
std::vector<CloudApiPeer::Request> facetRequests(const CloudApiPeer &peer) {
    std::vector<CloudApiPeer::Request> found;
    for (const auto &request : peer.requests()) {
        if (request.path == "facets") {
            found.push_back(request);
        }
    }
    return found;
}

// Types into the field the way a user does, one key at a time.
void type(QWidget *field, const QString &text) {
    // Each character is its own key event and therefore its own edit. The suggestion delay depends
    // on that: typing "roc" has to start three delays, not one.
    for (const QChar c : text) {
        QTest::keyClicks(field, QString(c));
    }
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data supplies the
// rows for the slot of the same name, which then runs once per row with cleanup() after each.
class TestSearchDialog : public QObject {
    Q_OBJECT

private:
    // One server for all tests, running from initTestCase() to cleanupTestCase(). Whatever a test
    // changes in it, such as an injected fault, would reach the following tests unless it is
    // undone.
    StandinServer standin_;
    // Null until startApp() runs and again after cleanup(). c() and home() dereference it, so a
    // test that builds its dialog without the app must not call them or the helpers that use them.
    std::unique_ptr<UiTestHarness> harness_;

    RadioController &c() const { return harness_->controller(); }
    RadioHomeState &home() const { return harness_->home(); }

    // The home screen on the stand-in, on the Stations tab, ready.
    void startApp() {
        harness_ = std::make_unique<UiTestHarness>(standin_.url());
        harness_->createApp().resize(420, 760);
        harness_->app().show();
        harness_->app().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        QVERIFY(harness_->waitUntilReady());
        // Tests rely on this starting tab: clickOutsideCloses() checks that it is still selected
        // after a click on another one.
        home().setSelectedTab(RadioHomeState::StationsTab);
    }

    // Opens the dialog from the app bar's search action.
    SearchDialog *openDialog() {
        auto *action = home().findChild<QToolButton *>(QStringLiteral("home-search"));
        action->click();
        SearchDialog *dialog = nullptr;
        // The lambda stores the dialog on each poll and also demands that it is visible. On a
        // timeout the pointer may already be set to a dialog that is not shown yet, so the result
        // of the wait decides whether null is returned.
        const bool opened = QTest::qWaitFor(
            [&] { return (dialog = home().findChild<SearchDialog *>()) && dialog->isVisible(); },
            5000);
        return opened ? dialog : nullptr;
    }

    // Confirms `dialog` with Search and waits for the first page.
    void confirm(SearchDialog *dialog) {
        QVERIFY(dialog);
        // Has to be read before the click. The screen is normally not busy at that moment, so
        // waiting for "not busy" alone would succeed before the search had begun.
        const std::int64_t generation = c().catalogue().browseGeneration();
        dialog->searchButton()->click();
        // A higher generation says that a search has started, and the cleared busy flag that it
        // has ended. This holds for a failed search too, so callers check the outcome themselves.
        QTRY_VERIFY_WITH_TIMEOUT(
            c().catalogue().browseGeneration() > generation && !home().browseBusy(), 15000);
    }

    // The ids the stand-in lists for `filters`, first page.
    QStringList expectedIds(const Catalogue::Filters &filters, int from = 0, int count = 50) {
        // Searches the server's catalogue directly, without HTTP, and cuts out the window from
        // `from` up to `from + count`, bounded by the number of matches and by kMaxListed. With 70
        // matches, from 50 and count 50, the indexes 50 to 69 remain if kMaxListed allows them.
        QStringList ids;
        const auto matches = standin_.catalogue().search(filters);
        for (int i = from; i < from + count && i < static_cast<int>(matches.size()) &&
                           i < static_cast<int>(Catalogue::kMaxListed);
             ++i) {
            ids.append(QString::fromStdString(matches[static_cast<std::size_t>(i)]->id));
        }
        return ids;
    }

    // Keeps the order of the client's catalogue, so comparing the result with expectedIds() checks
    // the sorting as well as the selection.
    QStringList listedIds() const {
        QStringList ids;
        for (const Station &station : c().catalogue().stations()) {
            ids.append(station.id());
        }
        return ids;
    }

private slots:
    void initTestCase() {
        // Sends the standard paths to test locations, so that the run does not touch the settings
        // and caches of the user's own account. It has to come before anything looks up such a
        // path.
        QStandardPaths::setTestModeEnabled(true);
        // Pins the language, because tests compare visible texts such as "Any" and "German"
        // whatever the machine is set to.
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        // Dialogs made here without the app take the default locale.
        QLocale::setDefault(QLocale(QLocale::English));
        // Must run before the first startApp(), which hands the server's URL to the harness.
        standin_.start();
    }

    // Runs after a failed test as well, so no app window or dialog carries over to the next one.
    // For tests without an app the pointer is already null and this does nothing.
    void cleanup() { harness_.reset(); }

    void cleanupTestCase() {
        // Withdraws the override made in initTestCase(). The last harness is already gone by now,
        // so no app is still talking to the server when it stops.
        l10n::setSystemPreferredLanguages(std::nullopt);
        standin_.stop();
    }

    // ---- The option lists -------------------------------------------------------------------

    // Both shipped lists read, every option named in the ten languages; every country and
    // language the catalogue search knows is offered, by the value the search takes.
    void shippedListsCoverTheCatalogue_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("country") << QStringLiteral("country");
        QTest::newRow("language") << QStringLiteral("language");
    }

    void shippedListsCoverTheCatalogue() {
        QFETCH(QString, kind);
        const QList<FacetOption> options = shipped(kind);
        // A floor that catches an empty or cut-off list, which would otherwise pass the loop below
        // with few or no checks.
        QVERIFY(options.size() > 20);
        std::set<std::string> values;
        for (const FacetOption &entry : options) {
            // insert() reports false for a value that is already in the set, so a duplicate option
            // fails here and is named in the message.
            QVERIFY2(values.insert(entry.value().toStdString()).second, qPrintable(entry.value()));
            for (const QString &code : l10n::supportedLanguageCodes()) {
                // A missing language gives an empty string from value(), so a missing name and a
                // blank one both fail.
                QVERIFY2(!entry.names().value(code).trimmed().isEmpty(),
                         qPrintable(entry.value() + QLatin1Char('/') + code));
            }
            QCOMPARE(entry.names().value(QStringLiteral("en")), entry.english());
            if (kind == QLatin1String("country")) {
                // Countries are two capital letters and languages are lower case. SearchValues
                // upper-cases the country it sends, so a list value in another case would not
                // match its own filter.
                QCOMPARE(entry.value().size(), qsizetype(2));
                QCOMPARE(entry.value(), entry.value().toUpper());
            } else {
                QCOMPARE(entry.value(), entry.value().toLower());
            }
        }
        for (const CatalogueStation &station : standin_.catalogue().stations()) {
            if (kind == QLatin1String("country")) {
                QVERIFY2(values.contains(station.countryCode), station.countryCode.c_str());
            } else {
                for (const std::string &language : station.languages) {
                    QVERIFY2(values.contains(language), language.c_str());
                }
            }
        }
        // One read per process: the same pending list every time.
        QCOMPARE(shipped(kind).constData(), options.constData());
    }

    // A file of the wrong shape is refused as a whole.
    void malformedOptionFiles_data() {
        QTest::addColumn<QByteArray>("text");
        const auto row = [](const char *name, const char *text) {
            QTest::newRow(name) << QByteArray(text);
        };
        // Broken syntax, and the empty text in the last row, must end in the same error as a wrong
        // shape, so that callers have one exception type to handle.
        row("not JSON", "[{");
        row("an object", R"({"value":"DE","english":"Germany","names":{}})");
        row("an element that is no object", R"([["DE"]])");
        row("value a number", R"([{"value":49,"english":"Germany","names":{}}])");
        row("english missing", R"([{"value":"DE","names":{}}])");
        row("names a list", R"([{"value":"DE","english":"Germany","names":["Deutschland"]}])");
        // The German name is fine and only the French one is null, yet the whole list is refused
        // rather than that one name dropped.
        row("a name that is no text",
            R"([{"value":"DE","english":"Germany","names":{"de":"Deutschland","fr":null}}])");
        row("empty", "");
    }

    void malformedOptionFiles() {
        QFETCH(QByteArray, text);
        // Demands this exception type; an error of the JSON parser that got through would fail the
        // test.
        QVERIFY_THROWS_EXCEPTION(FacetFormatError, (void)FacetOption::listFromJson(text));
    }

    // "b" stands before "a" in the text and must stay there, the unknown key "x" is ignored, and
    // an empty "names" object is accepted.
    void optionsKeepTheirOrderAndExtraKeys() {
        const QList<FacetOption> options = FacetOption::listFromJson(
            R"([{"value":"b","english":"B","names":{},"x":1},{"value":"a","english":"A","names":{"de":"Ä"}}])");
        QCOMPARE(options.size(), qsizetype(2));
        QCOMPARE(options[0].value(), QStringLiteral("b"));
        QCOMPARE(options[1].names().value(QStringLiteral("de")), QStringLiteral("Ä"));
    }

    // The name in the locale's language ("no" read as "nb"), else the English one, else the
    // "english" field.
    void localizedName_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *locale, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(locale) << QString::fromUtf8(expected);
        };
        // The expected names carry a suffix that shows their source. "Germany (en)" can only come
        // from the names, while plain "Germany" is the separate English field.
        row("Norwegian Bokmål", "nb_NO", "Tyskland (nb)");
        row("Norwegian", "no", "Tyskland (nb)");
        row("Chinese", "zh_CN", "德国");
        row("missing: English name", "fr_FR", "Germany (en)");
    }

    void localizedName() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const FacetOption germany =
            option("DE", "Germany",
                   {{QStringLiteral("nb"), QStringLiteral("Tyskland (nb)")},
                    {QStringLiteral("zh"), QStringLiteral("德国")},
                    {QStringLiteral("en"), QStringLiteral("Germany (en)")}});
        QCOMPARE(germany.localizedName(QLocale(locale)), expected);
        // With no names at all, each locale of the rows has to end at the English field.
        const FacetOption bare = option("DE", "Germany", {});
        QCOMPARE(bare.localizedName(QLocale(locale)), QStringLiteral("Germany"));
    }

    // ---- Tag suggestions --------------------------------------------------------------------

    void tagSuggestionsRead_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("fails");
        const auto row = [](const char *name, const char *answer, const QStringList &expected,
                            bool fails) {
            QTest::newRow(name) << QByteArray(answer) << expected << fails;
        };
        // Extra keys, here "count" in an item and "x" beside the list, do not disturb the reading.
        row("values in order", R"({"items":[{"value":"rock","count":3},{"value":"pop"}],"x":1})",
            {QStringLiteral("rock"), QStringLiteral("pop")}, false);
        // An empty list is a valid answer with no suggestions. It differs from the next row, where
        // a missing "items" is an error.
        row("none", R"({"items":[]})", {}, false);
        row("no items", R"({"values":[]})", {}, true);
        row("items not a list", R"({"items":{"value":"rock"}})", {}, true);
        row("an item that is a text", R"({"items":["rock"]})", {}, true);
        // One bad item spoils the whole answer: "rock" is not returned although it is well formed.
        row("a value that is a number", R"({"items":[{"value":"rock"},{"value":7}]})", {}, true);
        row("a value missing", R"({"items":[{"tag":"rock"}]})", {}, true);
    }

    void tagSuggestionsRead() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, expected);
        QFETCH(bool, fails);
        // Parsed outside the checked expression, so each row must be valid JSON. What is tested is
        // the shape of the answer, not its syntax.
        const Json decoded = Json::parse(answer.toStdString());
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(FacetFormatError, (void)tagSuggestions(decoded));
        } else {
            QCOMPARE(tagSuggestions(decoded), expected);
        }
    }

    // An answer of more items than were asked for is read up to the limit.
    void tagSuggestionsAreBounded() {
        // Builds the values t0 to t999, well beyond the limit. The surplus has to be cut off
        // without an exception.
        Json items = Json::array();
        for (int i = 0; i < 1000; ++i) {
            items.push_back({{"value", "t" + std::to_string(i)}});
        }
        QCOMPARE(tagSuggestions({{"items", items}}).size(), qsizetype(kMaxTagSuggestions));
    }

    // Three quick keys send one request, for the whole text, 200 ms after the last key.
    void typingAsksOnceForTheWholeText() {
        CloudApiPeer peer;
        peer.answer("GET facets",
                    {{"items", Json::array({{{"value", "rock"}}, {{"value", "rockabilly"}}})}});
        RadioApi api(peer.url());
        HurriedClock clock;
        // With hurrying off, the delays stay pending until the test fires them. All three keys are
        // thus typed before any delay ends, however slow the machine is.
        clock.setHurried(false);
        QWidget window;
        SearchDialog dialog(api, SearchValues{}, &window, &clock);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.tagField()->setFocus();
        type(dialog.tagField(), QStringLiteral("roc"));
        // Each key starts a fresh delay of the full 200 ms.
        QCOMPARE(clock.delaysOf(QStringLiteral("tagSuggestionDelay")),
                 (QList<std::chrono::milliseconds>{200ms, 200ms, 200ms}));
        // Fires until nothing is pending under this name. Delays overtaken by a later key must
        // send nothing, which the count of one request below confirms.
        while (clock.fire(QStringLiteral("tagSuggestionDelay"))) {
        }
        // The suggestions come from the answer, so once they are there the request has been
        // recorded and can be counted.
        QTRY_COMPARE_WITH_TIMEOUT(
            dialog.tagField()->suggestions(),
            (QStringList{QStringLiteral("rock"), QStringLiteral("rockabilly")}), 5000);
        const auto requests = facetRequests(peer);
        QCOMPARE(requests.size(), std::size_t{1});
        const auto query = queryOf(requests.front());
        QCOMPARE(query.value(QStringLiteral("kind")), QStringLiteral("tag"));
        QCOMPARE(query.value(QStringLiteral("q")), QStringLiteral("roc"));
        QCOMPARE(query.value(QStringLiteral("limit")), QStringLiteral("100"));
        // The working value follows the typing at once and does not depend on a chosen suggestion.
        QCOMPARE(dialog.values().tag, QStringLiteral("roc"));

        // Choosing a suggestion puts it in the field and the working value.
        QAbstractItemView *popup = dialog.tagField()->completer()->popup();
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
        // The keys go to the popup, which holds the list. The first Down reaches "rock", the
        // second "rockabilly", and Return takes it.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(dialog.tagField()->text(), QStringLiteral("rockabilly"));
        QCOMPARE(dialog.values().tag, QStringLiteral("rockabilly"));
    }

    // An answer for an older text, arriving after a newer text was typed, is dropped.
    void anAnswerForAnOlderTextIsDropped() {
        CloudApiPeer peer;
        // Atomic, so the peer's handler may read it on another thread while the test changes it.
        std::atomic<bool> holdFirst = true;
        peer.on("GET facets", [&holdFirst](const CloudApiPeer::Request &request) {
            CloudApiPeer::Reply reply;
            // The trailing "&" makes this match the complete text "ja" only; the later query
            // "q=jaz&" does not contain it. The two texts get different answers, so the list shows
            // which one was used.
            const bool old = request.query.find("q=ja&") != std::string::npos;
            reply.body = {{"items", Json::array({{{"value", old ? "jam" : "jazz"}}})}};
            reply.hold = old && holdFirst;
            return reply;
        });
        RadioApi api(peer.url());
        HurriedClock clock;
        SearchDialog dialog(api, SearchValues{}, nullptr, &clock);
        dialog.show();
        dialog.tagField()->setFocus();
        type(dialog.tagField(), QStringLiteral("ja"));
        QTRY_VERIFY_WITH_TIMEOUT(facetRequests(peer).size() >= 1, 5000);
        type(dialog.tagField(), QStringLiteral("z"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.tagField()->suggestions(), QStringList{"jazz"}, 5000);
        // Cleared before the release, so that a request for the old text handled from now on is
        // not held again.
        holdFirst = false;
        peer.release();
        // Waits until the peer has answered all it was asked, so the held answer is really on its
        // way before the last check.
        QTRY_COMPARE_WITH_TIMEOUT(peer.answered(), static_cast<int>(facetRequests(peer).size()),
                                  5000);
        // Keeps the event loop running for a moment. An old answer that was wrongly accepted would
        // replace "jazz" within this time.
        QTest::qWait(50);
        QCOMPARE(dialog.tagField()->suggestions(), QStringList{"jazz"});
    }

    // A failed request or a malformed answer shows no suggestions and nothing else.
    void failedSuggestionsShowNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":{"message":"down"}})");
        // The two rows with status 200 pass as HTTP and fail only when the answer is read, so both
        // ways to fail are covered.
        QTest::newRow("no items") << 200 << QByteArray(R"({"tags":["rock"]})");
        QTest::newRow("value of the wrong kind")
            << 200 << QByteArray(R"({"items":[{"value":[1]}]})");
    }

    void failedSuggestionsShowNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        CloudApiPeer peer;
        peer.on("GET facets", [&](const CloudApiPeer::Request &) {
            CloudApiPeer::Reply reply;
            reply.status = status;
            reply.body = Json::parse(body.toStdString());
            return reply;
        });
        RadioApi api(peer.url());
        HurriedClock clock;
        SearchDialog dialog(api, SearchValues{}, nullptr, &clock);
        dialog.show();
        dialog.tagField()->setFocus();
        QSignalSpy shown(dialog.tagField(), &TagFacet::suggestionsChanged);
        type(dialog.tagField(), QStringLiteral("r"));
        // The list is empty from the start and the popup hidden, so without waiting for this
        // signal the checks below would pass before any request was made.
        QVERIFY(shown.wait(5000));
        QVERIFY(dialog.tagField()->suggestions().isEmpty());
        QVERIFY(!dialog.tagField()->completer()->popup()->isVisible());
        QVERIFY(dialog.isVisible());
    }

    // ---- The dialog -------------------------------------------------------------------------

    // A facet value the lists lack (from a restored filter) shows after Any and stays chosen.
    void aValueTheListLacksStillShows() {
        RadioApi api;
        SearchValues values;
        // "XK" is not in the shipped country list while "german" is in the language list, so the
        // two dropdowns show both cases.
        values.country = QStringLiteral("XK");
        values.language = QStringLiteral("german");
        SearchDialog dialog(api, values);
        // The lists arrive after the dialog was built with its values. Filling the dropdowns must
        // not reset the choice to Any.
        dialog.setFacetOptions(shipped(QStringLiteral("country")),
                               shipped(QStringLiteral("language")));
        FacetDropdown *country = dialog.countryDropdown();
        QCOMPARE(country->objectName(), QStringLiteral("country-filter-dropdown"));
        QCOMPARE(country->itemData(0, FacetDropdown::ValueRole).toString(), QString());
        QCOMPARE(country->itemText(0), QStringLiteral("Any"));
        // No name is known for this value, so the code itself stands in both text columns.
        QCOMPARE(country->itemData(1, FacetDropdown::ValueRole).toString(), QStringLiteral("XK"));
        QCOMPARE(country->itemData(1, FacetDropdown::LeadingRole).toString(), QStringLiteral("XK"));
        QCOMPARE(country->itemData(1, FacetDropdown::TrailingRole).toString(),
                 QStringLiteral("XK"));
        QCOMPARE(country->currentIndex(), 1);
        // The shipped countries plus Any plus the added "XK". For the languages below it is only
        // one more than the list, because "german" is already part of it.
        QCOMPARE(country->count(), shipped(QStringLiteral("country")).size() + 2);
        FacetDropdown *language = dialog.languageDropdown();
        QCOMPARE(language->objectName(), QStringLiteral("language-filter-dropdown"));
        QCOMPARE(language->value(), QStringLiteral("german"));
        QCOMPARE(language->count(), shipped(QStringLiteral("language")).size() + 1);
        QCOMPARE(language->currentData(FacetDropdown::LeadingRole).toString(),
                 QStringLiteral("German"));
    }

    // Without option lists (a missing or broken file), each dropdown offers Any and the current
    // value only; the rest of the dialog works.
    void withoutOptionListsOnlyAnyIsOffered() {
        RadioApi api;
        SearchValues values;
        values.language = QStringLiteral("german");
        SearchDialog dialog(api, values);
        // No country is set, so Any stands alone; the language dropdown has Any and the chosen
        // "german".
        QCOMPARE(dialog.countryDropdown()->count(), 1);
        QCOMPARE(dialog.languageDropdown()->count(), 2);
        QCOMPARE(dialog.languageDropdown()->value(), QStringLiteral("german"));
    }

    // The filters of a confirmed dialog: country upper-cased, blank facets left out, the
    // keyword always sent.
    void confirmedValuesBecomeFilters_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<SearchFilters>("expected");
        const auto row = [](const char *name, const char *country, const char *tag,
                            const char *keyword, const char *sort, const SearchFilters &expected) {
            QTest::newRow(name) << QString::fromLatin1(country) << QString::fromLatin1(tag)
                                << QString::fromLatin1(keyword) << QString::fromLatin1(sort)
                                << expected;
        };
        row("nothing set", "", "", "", "clickcount_desc", {{"sort", "clickcount_desc"}, {"q", ""}});
        // Surrounding spaces are trimmed from country and keyword, and the country is upper-cased:
        // " de " becomes "DE" and " jazz " becomes "jazz".
        row("lower-case country", " de ", "", " jazz ", "name_asc",
            {{"country", "DE"}, {"sort", "name_asc"}, {"q", "jazz"}});
        // A tag of spaces is empty after trimming and is left out, whereas an empty keyword still
        // appears as "q".
        row("tag of spaces", "", "   ", "", "name_desc", {{"sort", "name_desc"}, {"q", ""}});
        row("tag", "cn", " news ", "", "clickcount_desc",
            {{"country", "CN"}, {"tag", "news"}, {"sort", "clickcount_desc"}, {"q", ""}});
    }

    void confirmedValuesBecomeFilters() {
        QFETCH(QString, country);
        QFETCH(QString, tag);
        QFETCH(QString, keyword);
        QFETCH(QString, sort);
        QFETCH(SearchFilters, expected);
        SearchValues values;
        values.country = country;
        values.tag = tag;
        values.keyword = keyword;
        values.sort = sort;
        QCOMPARE(values.toFilters(), expected);
        // Reading filters back into values and converting them again must change nothing;
        // otherwise a dialog reopened on a search would alter it by being confirmed.
        QCOMPARE(SearchValues::fromFilters(expected).toFilters(), expected);
    }

    // A real modal dialog: the first field has the focus, Tab walks the fields in reading
    // order, Enter searches and Esc cancels.
    void keyboard() {
        startApp();
        // Opens the dialog by the platform's Find shortcut, not by the button that openDialog()
        // uses.
        QTest::keySequence(&harness_->app(), QKeySequence::Find);
        SearchDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = home().findChild<SearchDialog *>()) != nullptr, 5000);
        // The screen beneath is covered: what a click there meets is the dialog's barrier.
        QVERIFY(
            qobject_cast<ModalBarrier *>(harness_->app().childAt(harness_->app().rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->countryDropdown()->hasFocus(), 5000);
        // Starts after the country dropdown, which already has the focus. Each Tab goes to
        // whichever widget holds the focus, so a wrong stop shows at that step.
        const QList<QWidget *> order{dialog->languageDropdown(), dialog->tagField(),
                                     dialog->keywordField(),     dialog->sortDropdown(),
                                     dialog->cancelButton(),     dialog->searchButton()};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(dialog->searchButton(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!home().findChild<SearchDialog *>(), 5000);
        QVERIFY(home().searchFilters().isEmpty());

        dialog = openDialog();

        QVERIFY(dialog);
        dialog->keywordField()->setFocus();
        type(dialog->keywordField(), QStringLiteral("Ka"));
        QTest::keyClick(dialog->keywordField(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(home().searchFilters().value(QStringLiteral("q")),
                                  QStringLiteral("Ka"), 5000);
        // Exactly these two keys, in this order: facets that were not set leave no empty entries.
        QCOMPARE(home().searchFilters().keys(), (QStringList{"sort", "q"}));
        // Enter started a real search. It is left to finish before cleanup() takes the app down.
        QTRY_VERIFY_WITH_TIMEOUT(!home().browseBusy(), 15000);
    }

    // A click beside the dialog used to leave it open: it closes it without searching, and the
    // control under the pointer (here another tab) takes no click meanwhile.
    void clickOutsideCloses() {
        startApp();
        // A QPointer turns null when the dialog is deleted, so the wait further down can accept
        // either a hidden or a destroyed dialog without touching freed memory.
        QPointer<SearchDialog> dialog = openDialog();
        QVERIFY(dialog);
        dialog->keywordField()->setFocus();
        type(dialog->keywordField(), QStringLiteral("Ka"));
        const std::int64_t generation = c().catalogue().browseGeneration();

        RadioApp &app = harness_->app();
        auto *favorites = home().findChild<QWidget *>(QStringLiteral("nav-favorites"));
        QVERIFY(favorites);
        const QPoint global = favorites->mapToGlobal(favorites->rect().center());
        // Checks the setup: if the dialog covered the tab, the click would land inside it and
        // prove nothing.
        QVERIFY2(!dialog->frameGeometry().contains(global), "the tab lies under the dialog");
        // The click goes to the window, not to the tab widget, so that Qt picks the receiver by
        // position as for a real click. Sent to the widget directly, it would bypass the barrier.
        QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {},
                          app.windowHandle()->mapFromGlobal(global));

        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), 5000);
        QCOMPARE(home().selectedTab(), int(RadioHomeState::StationsTab));
        QVERIFY(home().searchFilters().isEmpty());
        // An unchanged generation shows that no search was started, and the typed "Ka" has not
        // reached the filters.
        QCOMPARE(c().catalogue().browseGeneration(), generation);
        QVERIFY(!home().browseBusy());
        // The screen is in reach again.
        QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {},
                          app.windowHandle()->mapFromGlobal(global));
        // The same click at the same point now switches the tab, which shows that the first one
        // was held back and had not merely missed.
        QTRY_COMPARE(home().selectedTab(), int(RadioHomeState::FavoritesTab));
    }

    // Search without changes: popularity, an empty keyword, and the tab in search mode.
    void searchWithoutChanges() {
        startApp();
        confirm(openDialog());
        const SearchFilters expected{{"sort", "clickcount_desc"}, {"q", ""}};
        QCOMPARE(home().searchFilters(), expected);
        QCOMPARE(c().catalogue().filters(), expected);
        // The expected ids come from default filters, so the empty keyword must not narrow the
        // result.
        QCOMPARE(listedIds(), expectedIds({}));
    }

    // Each facet against the stand-in gives its stations, and the next page continues the
    // same search.
    void eachFacetFindsItsStations_data() {
        QTest::addColumn<QString>("facet");
        QTest::newRow("country") << QStringLiteral("country");
        QTest::newRow("language") << QStringLiteral("language");
        QTest::newRow("tag") << QStringLiteral("tag");
        QTest::newRow("keyword") << QStringLiteral("keyword");
        // The last two rows carry a sort value instead of a facet name. They fall through to the
        // final branch, which looks the value up in the sort dropdown.
        QTest::newRow("name ascending") << QStringLiteral("name_asc");
        QTest::newRow("name descending") << QStringLiteral("name_desc");
    }

    void eachFacetFindsItsStations() {
        QFETCH(QString, facet);
        startApp();
        SearchDialog *dialog = openDialog();
        QVERIFY(dialog);
        // Without its list the country dropdown has at most Any and a current value. More than two
        // rows means that the list has arrived and findData() can find the entry.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->countryDropdown()->count() > 2, 5000);
        Catalogue::Filters filters;
        if (facet == QLatin1String("country")) {
            const int row = dialog->countryDropdown()->findData(QStringLiteral("CN"));
            dialog->countryDropdown()->setCurrentIndex(row);
            // QComboBox emits activated() for a choice by the user, not for setCurrentIndex(), so
            // the test emits it to make the dialog take over the value.
            emit dialog->countryDropdown()->activated(row);
            filters.country = "CN";
        } else if (facet == QLatin1String("language")) {
            const int row = dialog->languageDropdown()->findData(QStringLiteral("english"));
            dialog->languageDropdown()->setCurrentIndex(row);
            emit dialog->languageDropdown()->activated(row);
            filters.language = "english";
        } else if (facet == QLatin1String("tag")) {
            dialog->tagField()->setFocus();
            type(dialog->tagField(), QStringLiteral("jazz"));
            filters.tag = "jazz";
        } else if (facet == QLatin1String("keyword")) {
            dialog->keywordField()->setFocus();
            type(dialog->keywordField(), QStringLiteral("ka"));
            filters.keyword = "ka";
        } else {
            const int row = dialog->sortDropdown()->findData(facet);
            dialog->sortDropdown()->setCurrentIndex(row);
            emit dialog->sortDropdown()->activated(row);
            filters.sort = facet.toStdString();
        }
        confirm(dialog);
        const QStringList first = expectedIds(filters);
        QVERIFY(!first.isEmpty());
        QCOMPARE(listedIds(), first);
        // The total counts all matches, also those beyond the first page.
        QCOMPARE(c().catalogue().total(),
                 static_cast<std::int64_t>(standin_.catalogue().search(filters).size()));

        // Only a search with more than one page of 50 can continue. The second page is appended,
        // so the list then holds the first 50 ids followed by the matches from index 50 on.
        if (c().catalogue().total() > 50) {
            runCoroutine(home().runSearch(true), 15s);
            QCOMPARE(listedIds(), first + expectedIds(filters, 50));
        }
    }

    // Texts that need escaping, emoji and a very long keyword reach the service as typed and
    // the search ends normally.
    void awkwardKeywords_data() {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("quotes") << QStringLiteral(R"("Radio" 'one' `x`)");
        // Sent without escaping, this text would decode to something else, and its "&q=x" would
        // start a second parameter.
        QTest::newRow("percent signs") << QStringLiteral("100% %20 %zz &q=x");
        QTest::newRow("emoji") << QStringLiteral("📻🎵 青柚");
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('k'));
    }

    void awkwardKeywords() {
        QFETCH(QString, keyword);
        startApp();
        SearchDialog *dialog = openDialog();
        QVERIFY(dialog);
        dialog->keywordField()->setText(keyword);
        // setText() does not emit textEdited(), which stands for typing by the user, so the signal
        // is sent by hand. This also spares 10,000 single key events.
        emit dialog->keywordField()->textEdited(keyword);
        dialog->tagField()->setText(keyword);
        emit dialog->tagField()->textEdited(keyword);
        confirm(dialog);
        QCOMPARE(home().searchFilters().value(QStringLiteral("q")), keyword.trimmed());
        QCOMPARE(home().searchFilters().value(QStringLiteral("tag")), keyword.trimmed());
        // The service answers, or refuses a request this long; either way the screen says so
        // and goes on.
        if (c().catalogue().filters() == home().searchFilters()) {
            QVERIFY(visibleSnackBars(home()).isEmpty());
            Catalogue::Filters filters;
            filters.keyword = keyword.trimmed().toStdString();
            filters.tag = keyword.trimmed().toStdString();
            QCOMPARE(listedIds(), expectedIds(filters));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!visibleSnackBars(home()).isEmpty(), 5000);
            // A refusal is accepted for the very long text alone; the short rows have to succeed.
            QVERIFY(keyword.size() > 1000);
        }
        QVERIFY(!home().browseBusy());
    }

    // Cancel changes nothing; confirming while a page loads replaces the filters but starts
    // no search.
    void cancelAndBusy() {
        startApp();
        const SearchFilters before = home().searchFilters();
        SearchDialog *dialog = openDialog();
        QVERIFY(dialog);
        dialog->keywordField()->setText(QStringLiteral("x"));
        emit dialog->keywordField()->textEdited(QStringLiteral("x"));
        dialog->cancelButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!home().findChild<SearchDialog *>(), 5000);
        QCOMPARE(home().searchFilters(), before);

        dialog = openDialog();

        QVERIFY(dialog);
        dialog->keywordField()->setText(QStringLiteral("ka"));
        emit dialog->keywordField()->textEdited(QStringLiteral("ka"));
        const std::int64_t generation = c().catalogue().browseGeneration();
        // Imitates a page that is still loading, without the need to hold a real request.
        home().setBrowseBusy(true);
        dialog->searchButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!home().findChild<SearchDialog *>(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(home().searchFilters().value(QStringLiteral("q")),
                                  QStringLiteral("ka"), 5000);
        // The filters are already replaced here. The pause gives a search started by mistake the
        // time to raise the generation.
        QTest::qWait(50);
        QCOMPARE(c().catalogue().browseGeneration(), generation);
        home().setBrowseBusy(false);
    }

    // A failed search shows its text in a snack bar and keeps the new filters.
    void failedSearchKeepsTheFilters() {
        startApp();
        // Injected after startApp(), which waits until the app is ready, so that the requests of
        // the start do not use up this single failure.
        standin_.injectFault({{"kind", "status"},
                              {"path", "/api/v1/stations"},
                              {"status", 503},
                              {"message", "Catalogue resting"},
                              {"times", 1}});
        SearchDialog *dialog = openDialog();
        QVERIFY(dialog);
        dialog->keywordField()->setText(QStringLiteral("ka"));
        emit dialog->keywordField()->textEdited(QStringLiteral("ka"));
        confirm(dialog);
        // The server outlives this test, so a fault left over would strike a later one.
        standin_.clearFaults();
        QTRY_VERIFY_WITH_TIMEOUT(!visibleSnackBars(home()).isEmpty(), 5000);
        // The text is the message of the failed answer, not a general one of the app.
        QCOMPARE(visibleSnackBars(home()).first()->text(), QStringLiteral("Catalogue resting"));
        QCOMPARE(home().searchFilters().value(QStringLiteral("q")), QStringLiteral("ka"));
    }

    // Nothing of the dialog is cut, in any of the ten languages.
    void nothingClippedInAnyLanguage() {
        startApp();
        // One app goes through all languages, so each dialog has to be built in the language set
        // just before it.
        for (const QString &language : l10n::supportedLanguageCodes()) {
            harness_->setLanguage(language);
            SearchDialog *dialog = openDialog();
            QVERIFY(dialog);
            // Waits for the option lists, so that the check covers the filled dropdowns.
            QTRY_VERIFY_WITH_TIMEOUT(dialog->countryDropdown()->count() > 2, 5000);
            const QStringList clipped = UiTestHarness::clippedTexts(dialog);
            QVERIFY2(clipped.isEmpty(), qPrintable(language + QStringLiteral(": ") +
                                                   clipped.join(QStringLiteral("; "))));
            dialog->reject();
            // The dialog must be gone before the next round, because openDialog() takes the first
            // SearchDialog it finds and could return the old one.
            QTRY_VERIFY_WITH_TIMEOUT(!home().findChild<SearchDialog *>(), 5000);
        }
    }
};

QTEST_MAIN(TestSearchDialog)
#include "tst_search_dialog.moc"
