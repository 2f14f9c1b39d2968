/*
 * Exercises the station list view, its model, its row delegate and the logo widgets through real
 * widgets, synthetic input and painted pixels. Logos go through one shared artwork cache, whose
 * downloads are redirected to a local HTTP server that counts requests and answers with a picture
 * of one colour or with broken data. A test can therefore tell from a pixel which logo was painted
 * and from the counter whether it was downloaded. Before each test the cache gets a folder of its
 * own and the counter is cleared; after each test the running fetches must drain, or they would
 * leak into the next one.
 */
#include "core/artwork/station_artwork_cache.h"
#include "core/model/station.h"
#include "tests/support/local_http_server.h"
#include "tests/support/request_counter.h"
#include "tests/support/test_images.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_list_view.h"
#include "ui/stations/station_row_delegate.h"
#include "ui/widgets/fallback_logo.h"
#include "ui/widgets/logo_pixmaps.h"
#include "ui/widgets/station_artwork.h"
#include "ui/widgets/station_logo.h"
#include "ui/widgets/station_logo_images.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <httplib.h>

using Json = nlohmann::ordered_json;

namespace {

Station station(const QString &id, const QString &logoPath = {},
                const QStringList &languages = {QStringLiteral("german")}) {
    Json language = Json::array();
    for (const QString &name : languages) {
        language.push_back(name.toStdString());
    }
    return Station::fromJson(Json{{"id", id.toStdString()},
                                  {"name", ("Station " + id).toStdString()},
                                  {"country_code", "DE"},
                                  {"favicon", ""},
                                  {"local_favicon", logoPath.toStdString()},
                                  {"stream_url", "http://radio.test/" + id.toStdString()},
                                  {"language", language},
                                  {"tags", Json::array()}});
}

// Ids count up from s0, so a longer list starts with the same stations as a shorter one;
// stations(100).mid(50) is s50 to s99, the exact continuation of stations(50). Without a callback
// the rows have no logo path.
QList<Station> stations(int count, const std::function<QString(int)> &logoPath = {}) {
    QList<Station> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.append(station(QStringLiteral("s%1").arg(i), logoPath ? logoPath(i) : QString()));
    }
    return list;
}

// Samples halfway across but only a quarter of the way down. Width and height are taken from the
// grabbed image itself, so the point is right at other device pixel ratios as well.
QColor centreColour(QWidget &widget) {
    const QImage shot = widget.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 4);
}

} // namespace

class TestStationListView : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the cache goes before the folder it writes to and
    // the server it downloads from.
    LocalHttpServer server_;
    RequestCounter requests_;
    QTemporaryDir root_;
    /// This test's own logo cache, on the build's logo base.
    StationArtworkCache artwork_;
    // Folder of the running test, kept so that a test can also work out where the cache stores a
    // given logo.
    QString artworkRoot_;

private slots:
    void initTestCase() {
        // Keeps standard locations away from the user's own settings and cache.
        QStandardPaths::setTestModeEnabled(true);
        // The first group matches the two-digit folder, the second the logo name, which alone
        // picks the answer: "broken" gives text, "red" gives red, any other name gives green. The
        // handler runs on a thread of the HTTP server, not on the test's thread.
        server_.server().Get(
            R"(/station-logos/(\d\d)/([A-Za-z0-9_-]+)\.png)",
            [this](const httplib::Request &request, httplib::Response &response) {
                requests_.count(request);
                // Sent as a successful reply of type image/png, so the fault shows only when the
                // bytes are decoded.
                if (request.matches[2] == "broken") {
                    response.set_content("not a picture", "image/png");
                    return;
                }
                const QByteArray png = testimages::png(
                    96, 96,
                    QColor::fromRgba(request.matches[2] == "red" ? 0xffff0000 : 0xff00a000));
                response.set_content(png.toStdString(), "image/png");
            });
        server_.start();
        // Logos keep the build's logo base; only the download is pointed at the local server.
        artwork_.setFetchBytes([this](QUrl url) {
            // Only the path survives, so a logo address on the build's base arrives here as
            // "/station-logos/07/red.png", the form the counter is asked about.
            QUrl local = server_.url(url.path());
            return StationArtworkCache::defaultFetchBytes(local);
        });
    }

    // Tests reuse the same few logo names. With a shared folder, a file left by one test would be
    // a cache hit in the next and its request counts would fall short.
    void init() {
        QVERIFY(root_.isValid());
        // The data tag keeps the rows of one data-driven test apart; a test without data adds
        // nothing here.
        artworkRoot_ = root_.filePath(QString::fromLatin1(QTest::currentTestFunction()) +
                                      QString::fromLatin1(QTest::currentDataTag()));
        // The folder is captured by value, so the provider doesn't read the member again when it
        // is called later.
        artwork_.setRootProvider([folder = artworkRoot_] { return folder; });
        requests_.clear();
    }

    // Waits with the event loop running. A fetch still under way would otherwise count towards the
    // next test, whose folder and counter are set up right after this.
    void cleanup() { QTRY_COMPARE(artwork_.inFlightCount(), 0); }

    void subtitleShowsFlagAndLanguages_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("subtitle");
        // The regional indicators D and E, which together form the flag for the country code "DE"
        // that station() sets.
        const QString flag = QString::fromUcs4(U"\U0001F1E9\U0001F1EA");
        QTest::newRow("one") << QStringList{"german"} << flag + "  german";
        QTest::newRow("several") << QStringList{"german", "english"} << flag + "  german / english";
        QTest::newRow("none") << QStringList{} << flag + "  Unknown language";
    }

    void subtitleShowsFlagAndLanguages() {
        QFETCH(QStringList, languages);
        QFETCH(QString, subtitle);
        StationListView view(artwork_);
        // The expected texts are English, so the locale is set here and not left to the machine.
        view.setLocale(QLocale(QLocale::English));
        view.stationModel()->setStations({station("a", {}, languages)});
        QCOMPARE(view.stationModel()->index(0).data(StationListModel::SubtitleRole).toString(),
                 subtitle);
    }

    void pagingKeepsScrollPositionAndRows() {
        StationListView view(artwork_);
        view.resize(400, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<Station> first = stations(50);
        view.stationModel()->setStations(first);
        // Scrolling to the end first gives a position that a reset would lose.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        const int position = view.verticalScrollBar()->value();
        // The spies start after the first load, so its signals are not counted.
        QSignalSpy reset(view.stationModel(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(view.stationModel(), &QAbstractItemModel::rowsInserted);

        // Rows 0 to 49 are the same stations as before, so the model should report one insertion
        // of 50 rows and leave the rest alone.
        view.stationModel()->setStations(first + stations(100).mid(50));
        QCOMPARE(view.stationModel()->rowCount(), 100);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(view.verticalScrollBar()->value(), position);

        // Another list altogether starts over.
        view.stationModel()->setStations(stations(3));
        // The new list is s0 to s2, which the old one also held, yet shrinking from 100 rows to 3
        // is expected to count as one reset.
        QCOMPARE(reset.count(), 1);
    }

    void onlyVisibleRowsAskForLogos() {
        StationListView view(artwork_);
        view.resize(400, 720);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.stationModel()->setStations(stations(10000, [](int i) {
            // Row 1234 gets "34/logo1234.png" and row 7 gets "07/logo7.png". No two rows share a
            // path, so the request count equals the number of rows that asked.
            return QStringLiteral("%1/logo%2.png").arg(i % 100, 2, 10, QChar('0')).arg(i);
        }));
        QTRY_VERIFY(view.logoImages()->requestCount() > 0);
        // The division drops a partly shown row, and two more allow for rows cut off at the top
        // and bottom. With rows of 70 pixels, a viewport 720 high would give 10 + 2 = 12.
        const int visibleRows = view.viewport()->height() / StationRowDelegate::kRowHeight + 2;
        QVERIFY2(view.logoImages()->requestCount() <= visibleRows,
                 qPrintable(QString::number(view.logoImages()->requestCount())));
        QTRY_COMPARE(requests_.total(), view.logoImages()->requestCount());

        view.scrollToBottom();
        QTRY_VERIFY(view.logoImages()->requestCount() > visibleRows);
        // The count adds up over the view's life: one screenful at the top and one at the bottom.
        // Asking for the rows jumped over would exceed the bound.
        QVERIFY(view.logoImages()->requestCount() <= 2 * visibleRows);
    }

    void oneLogoSharedByManyRowsIsFetchedOnce() {
        StationListView view(artwork_);
        view.resize(400, 720);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.stationModel()->setStations(
            stations(200, [](int) { return QStringLiteral("07/red.png"); }));
        QTRY_COMPARE(requests_.hits("/station-logos/07/red.png"), 1);
        // The logo is painted in place of the placeholder.
        QTRY_COMPARE(
            view.grab().toImage().pixelColor(
                StationRowDelegate::logoRect(view.visualRect(view.stationModel()->index(0)))
                    .center()),
            QColor(Qt::red));
        // A second list asks the artwork cache again, which answers from its files.
        StationListView second(artwork_);
        second.resize(400, 300);
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        second.stationModel()->setStations(view.stationModel()->stations());
        // One request for 200 rows: the view asks once per logo, not once per row. The count
        // belongs to this view, while the server's hits below cover both.
        QTRY_COMPARE(second.logoImages()->requestCount(), 1);
        QTRY_VERIFY(
            second.grab().toImage().pixelColor(
                StationRowDelegate::logoRect(second.visualRect(second.stationModel()->index(0)))
                    .center()) == QColor(Qt::red));
        QCOMPARE(requests_.hits("/station-logos/07/red.png"), 1);
    }

    void logoOffTheBaseShowsPlaceholderWithoutDownload() {
        // The leading slash makes the difference: "07/red.png" is a valid path below the logo
        // base, "/07/red.png" yields an empty logo address.
        Station offBase = station("x", QStringLiteral("/07/red.png"));
        QCOMPARE(offBase.logoUrl(), QString());
        StationLogo logo(artwork_, offBase);
        QVERIFY(!logo.artwork());
        QVERIFY(logo.findChild<FallbackLogo *>());
        // Checked along with the server's count, because a download that had only just started
        // would not have reached the server yet.
        QCOMPARE(artwork_.inFlightCount(), 0);
        QCOMPARE(requests_.total(), 0);
    }

    void artworkShowsPlaceholderThenLogo() {
        StationLogo logo(artwork_, station("a", QStringLiteral("07/green.png")), 64);
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        StationArtwork *artwork = logo.artwork();
        QVERIFY(artwork);
        QVERIFY(!artwork->showsImage());
        QVERIFY(artwork->fallback()->isVisible());
        QTRY_VERIFY(artwork->showsImage());
        QVERIFY(!artwork->fallback()->isVisible());
        // The same green the server paints, 0xff00a000, so this is the downloaded picture and not
        // the placeholder.
        QCOMPARE(centreColour(logo), QColor(0, 0xa0, 0));
    }

    void newUrlAsksAgainNewSizeDoesNot() {
        StationLogo logo(artwork_, station("a", QStringLiteral("07/green.png")), 48);
        logo.show();
        QTRY_VERIFY(logo.artwork()->showsImage());
        QCOMPARE(requests_.total(), 1);

        // A new edge length only rescales: the picture stays up without a gap and the total
        // remains at one request.
        logo.setEdge(96);
        QVERIFY(logo.artwork()->showsImage());
        QCOMPARE(logo.artwork()->size(), QSize(96, 96));
        QCOMPARE(requests_.total(), 1);

        logo.setStation(station("a", QStringLiteral("07/red.png")));
        // Read before the event loop runs again. The old logo must go at once, or the new station
        // would briefly carry another station's picture.
        QVERIFY(!logo.artwork()->showsImage());
        QTRY_VERIFY(logo.artwork()->showsImage());
        QCOMPARE(centreColour(logo), QColor(Qt::red));
        QCOMPARE(requests_.hits("/station-logos/07/red.png"), 1);
    }

    // Every view of a logo decoded its file anew, and its repaints converted the picture again.
    void aLogoIsDecodedOnceForEveryViewOfIt() {
        const Station shown = station("a", QStringLiteral("07/green.png"));
        StationLogo first(artwork_, shown, 64);
        first.show();
        QTRY_VERIFY(first.artwork()->showsImage());
        // The counter is static and may already include earlier tests, so only its growth from
        // here on matters.
        const int decodes = LogoPixmaps::decodeCount();

        StationLogo second(artwork_, shown, 64);
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QTRY_VERIFY(second.artwork()->showsImage());
        for (int i = 0; i < 5; ++i) {
            // repaint() paints immediately, where update() could merge the five rounds into one.
            first.repaint();
            second.repaint();
        }
        QCOMPARE(LogoPixmaps::decodeCount(), decodes);
        QCOMPARE(centreColour(second), QColor(0, 0xa0, 0));
    }

    void undecodableLogoKeepsPlaceholder() {
        // Must be registered before the load starts. It also acts as a check, since Qt Test fails
        // the test if the message never appears.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Station artwork unavailable: "));
        StationLogo logo(artwork_, station("a", QStringLiteral("07/broken.png")));
        // Connected before the event loop runs, so the signal can't be missed. It is expected
        // after a failed load too, which makes it the way to wait when no image will ever show.
        QSignalSpy settled(logo.artwork(), &StationArtwork::settled);
        logo.show();
        QVERIFY(settled.wait(5000));
        QVERIFY(!logo.artwork()->showsImage());
        QVERIFY(logo.artwork()->fallback()->isVisible());
        QCOMPARE(centreColour(logo), QColor(FallbackLogo::kBackground));
    }

    void cachedFileThatIsNoImageShowsPlaceholder() {
        const QString url = station("a", QStringLiteral("07/green.png")).logoUrl();
        // Garbage where the cache keeps this logo: a hit is handed out without decoding.
        const QString file = StationArtworkCache::pathFor(artworkRoot_, url);
        // Opening a file for writing doesn't create its parent folders.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("garbage");
        garbage.close();

        StationLogo logo(artwork_, station("a", QStringLiteral("07/green.png")));
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        QTRY_COMPARE(artwork_.inFlightCount(), 0);
        QVERIFY(!logo.artwork()->showsImage());
        QVERIFY(logo.artwork()->fallback()->isVisible());
        // No request at all: the file's presence counts as a hit, and failing to decode it doesn't
        // trigger a new download.
        QCOMPARE(requests_.total(), 0);
    }

    // Every new list reset the view or marked every row changed.
    void modelReportsOnlyTheRowsThatChanged() {
        StationListModel model;
        const QList<Station> first = stations(10);
        model.setStations(first);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Setting an equal list must stay silent.
        model.setStations(first);
        QCOMPARE(changed.count() + inserted.count() + removed.count() + reset.count(), 0);

        QList<Station> next = first;
        // Removing s4 moves s5 to row 4, s8 to row 7 and s9 to row 8. Row 7 then gets s8 with a
        // logo, and s10 and s11 land in rows 9 and 10. That gives the expected signals: removal 4
        // to 4, change 7, insertion 9 to 10.
        next.removeAt(4);
        next[7] = station(QStringLiteral("s8"), QStringLiteral("07/green.png"));
        next.append(stations(12).mid(10));
        model.setStations(next);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), 1);
        // Argument 0 is the parent index; 1 and 2 are the first and last row.
        QCOMPARE(removed.at(0).at(1).toInt(), 4);
        QCOMPARE(removed.at(0).at(2).toInt(), 4);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 9);
        QCOMPARE(inserted.at(0).at(2).toInt(), 10);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 7);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 7);
        QCOMPARE(model.stations().size(), next.size());
        for (int row = 0; row < next.size(); ++row) {
            QCOMPARE(model.stationAt(row).id(), next.at(row).id());
        }

        changed.clear();
        QSet<QString> favorites{QStringLiteral("s2")};
        // Captured by reference, so assigning a new set below changes the answers without the
        // model knowing; refreshFavorites() has to make it compare.
        model.setFavoritePredicate(
            [&favorites](const QString &id) { return favorites.contains(id); });
        favorites = {QStringLiteral("s2"), QStringLiteral("s5")};
        // Drops whatever installing the predicate has signalled.
        changed.clear();
        model.refreshFavorites();
        QCOMPARE(changed.count(), 1);
        // s2 was a favourite before and after, so only s5 changed, and it sits in row 4 since s4
        // was removed.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 4);
    }

    // The row the keys act on looked like a row under the pointer.
    void keyboardRowStandsOutFromAHoveredRow() {
        StationListView view(artwork_);
        view.resize(400, 600);
        view.stationModel()->setStations(stations(3));
        view.show();
        view.activateWindow();
        // A widget gets keyboard focus only in the active window, so being exposed is not enough
        // here.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        QVERIFY(view.hasFocus());
        const QModelIndex index = view.stationModel()->index(0);
        // Paints the same row straight through the delegate with one chosen state, so the real
        // pointer and focus have no say in the result.
        const auto paint = [&](QStyle::State state) {
            QImage image(400, StationRowDelegate::kRowHeight, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            // Fills in palette, font, rectangle and state from the viewport. The rectangle and
            // state must be set after it, or they would be overwritten.
            option.initFrom(view.viewport());
            option.widget = &view;
            option.rect = image.rect();
            option.state = QStyle::State_Enabled | state;
            view.rowDelegate()->paint(&painter, option, index);
            return image;
        };
        const QImage keyboard = paint(QStyle::State_HasFocus);
        const QImage hovered = paint(QStyle::State_MouseOver);
        // Along the row's edge, away from logo and text.
        const QColor a = keyboard.pixelColor(2, StationRowDelegate::kRowHeight / 2);
        const QColor b = hovered.pixelColor(2, StationRowDelegate::kRowHeight / 2);
        // Sum of the differences in the three channels. White against (235, 235, 235) gives 3 * 20
        // = 60, which is just not enough.
        const int distance =
            qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
        QVERIFY2(distance > 60, qPrintable(QStringLiteral("%1 vs %2").arg(a.name(), b.name())));
    }

    // The spinning refresh indicator was drawn over the first row's name.
    void refreshSpinnerCoversNoRow() {
        StationListView view(artwork_);
        view.resize(400, 600);
        view.stationModel()->setStations(stations(20));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setRefreshing(true);
        // Lets pending layout work finish before the geometry is read.
        QApplication::processEvents();
        // The spinner's strip sits above the rows, and the first row is still wholly in view.
        const QRect strip = view.refreshStrip()->geometry();
        QVERIFY(view.refreshStrip()->isVisible() && strip.height() > 0);
        // visualRect() is relative to the viewport, the strip to the view. Shifting by the
        // viewport's corner puts both in the same coordinates.
        const QRect firstRow = view.visualRect(view.stationModel()->index(0))
                                   .translated(view.viewport()->geometry().topLeft());
        QVERIFY(!strip.intersects(firstRow));
        QVERIFY(view.viewport()->geometry().contains(firstRow));
        view.setRefreshing(false);
        // Once refreshing ends, the rows must get the strip's space back.
        QCOMPARE(view.viewport()->geometry().top(), 0);
    }

    void enterPlaysTheCurrentRow() {
        StationListView view(artwork_);
        view.resize(400, 600);
        view.stationModel()->setStations(stations(20));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        // Starts from a known row: two Down keys lead from 0 over 1 to 2, and Return reports that
        // row.
        view.setCurrentIndex(view.stationModel()->index(0));
        QSignalSpy activated(&view, &StationListView::stationActivated);
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toInt(), 2);
    }

    void clickPlaysRowAndHeartTogglesFavorite() {
        StationListView view(artwork_);
        view.resize(400, 600);
        view.stationModel()->setStations(stations(20));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy activated(&view, &StationListView::stationActivated);
        QSignalSpy favorite(&view, &StationListView::favoriteToggled);
        // One rectangle serves all three clicks, as nothing scrolls in between.
        const QRect row = view.visualRect(view.stationModel()->index(3));

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toInt(), 3);
        QCOMPARE(favorite.count(), 0);

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          StationRowDelegate::favoriteRect(row).center());
        QCOMPARE(favorite.count(), 1);
        QCOMPARE(favorite.at(0).at(0).toInt(), 3);
        // Still one: a click on the heart must not play the row as well.
        QCOMPARE(activated.count(), 1);

        // Without hearts the whole row plays.
        view.setShowFavorite(false);
        // The very point that toggled the favourite before now counts as part of the row.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          StationRowDelegate::favoriteRect(row).center());
        QCOMPARE(activated.count(), 2);
        QCOMPARE(favorite.count(), 1);
    }

    void overScrollAtTopRefreshes_data() {
        QTest::addColumn<bool>("empty");
        QTest::newRow("long list") << false;
        QTest::newRow("empty list") << true;
    }

    void overScrollAtTopRefreshes() {
        QFETCH(bool, empty);
        StationListView view(artwork_);
        view.resize(400, 600);
        // The empty list has no rows and nothing to scroll, yet pulling has to work there too.
        view.stationModel()->setStations(empty ? QList<Station>() : stations(100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy refresh(&view, &StationListView::refreshRequested);

        // Wheel: one notch up is not enough, a second one is.
        wheel(view, 120);
        QCOMPARE(refresh.count(), 0);
        QVERIFY(view.pullDistance() > 0);
        wheel(view, 120);
        QCOMPARE(refresh.count(), 1);
        // The distance starts again from zero after a refresh, so the next pull doesn't inherit
        // it.
        QCOMPARE(view.pullDistance(), 0);

        // Drag: a short pull springs back, a long one refreshes, neither plays a row.
        QSignalSpy activated(&view, &StationListView::stationActivated);
        drag(view, 40);
        QCOMPARE(refresh.count(), 1);
        // The pull is derived from the threshold, so it stays long enough if that constant
        // changes.
        drag(view, 2 * StationListView::kPullThreshold + 20);
        QCOMPARE(refresh.count(), 2);
        QCOMPARE(activated.count(), 0);
    }

    void wheelBelowTheTopOnlyScrolls() {
        StationListView view(artwork_);
        view.resize(400, 600);
        view.stationModel()->setStations(stations(100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.verticalScrollBar()->setValue(500);
        QSignalSpy refresh(&view, &StationListView::refreshRequested);
        wheel(view, 120);
        // The notch is spent on scrolling, and none of it may add to the pull distance.
        QVERIFY(view.verticalScrollBar()->value() < 500);
        QCOMPARE(view.pullDistance(), 0);
        QCOMPARE(refresh.count(), 0);
    }

    void scrollToTopAnimates() {
        StationListView view(artwork_);
        view.resize(400, 600);
        view.stationModel()->setStations(stations(200));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.verticalScrollBar()->setValue(5000);
        view.scrollToTopAnimated();
        // Checked before the event loop runs: a plain jump would already be at 0.
        QVERIFY(view.verticalScrollBar()->value() > 0);
        QTRY_COMPARE(view.verticalScrollBar()->value(), 0);
    }

    void emptyListShowsItsText() {
        StationListView view(artwork_);
        view.resize(400, 600);
        view.setEmptyText(QStringLiteral("Nothing here"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.emptyText(), QStringLiteral("Nothing here"));
        const QImage shot = view.viewport()->grab().toImage();
        bool inked = false;
        for (int x = 0; x < shot.width() && !inked; ++x) {
            // Searches only the upper 55 percent; a viewport 600 high is read down to row 329.
            // Both loops stop at the first pixel darker than 200 on the scale of 0 to 255.
            for (int y = 0; y < shot.height() * 55 / 100 && !inked; ++y) {
                inked = shot.pixelColor(x, y).lightness() < 200;
            }
        }
        QVERIFY(inked);
    }

private:
    // Sends the event directly, so its effect can be checked as soon as this returns. A delta of
    // 120 is one notch of a common wheel, positive meaning up; the empty pixel delta and missing
    // scroll phase match a mouse, not a touchpad.
    static void wheel(StationListView &view, int delta) {
        const QPointF pos = view.viewport()->rect().center();
        QWheelEvent event(pos, view.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    }

    // Presses near the top and pulls straight down, so the view sees a gesture and not a single
    // jump.
    static void drag(StationListView &view, int distance) {
        QWidget *viewport = view.viewport();
        const QPoint start(viewport->width() / 3, 30);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing makes the last step land exactly on the distance: 40
            // gives 10, 20, 30 and 40.
            const QPoint at = start + QPoint(0, distance * step / 4);
            // No button causes a move, so the left one appears only as held down; without it this
            // would be plain hovering.
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, distance));
    }
};

// Creates the application object and runs the private slots as tests. The helpers wheel() and
// drag() are not slots, so they are not run. The moc file has to be included because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestStationListView)
#include "tst_station_list_view.moc"
