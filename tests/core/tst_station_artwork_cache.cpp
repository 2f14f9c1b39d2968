/*
 * Runs a station artwork cache against a local HTTP server and a temporary folder, and checks
 * which pictures it fetches, keeps or refuses. initTestCase registers one route per kind of answer
 * and starts the server once for the whole class; init then gives each test a new folder, a new
 * cache and zeroed request counts. The download tests ask for a URL through fileFor and compare
 * the returned path, the requests that reached the server and the files left in the folder.
 * cleanup waits for running downloads before it drops the cache and then the folder.
 */
#include "core/artwork/station_artwork_cache.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/request_counter.h"
#include "tests/support/test_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <string>

using namespace std::chrono_literals;

namespace {

// 5,242,880 bytes, one MiB above the 4 MiB limit that the refused rows name, so a body of this
// size has to be turned down.
constexpr std::size_t kFiveMiB = 5 * 1024 * 1024;

// A single flat colour compresses well, so even a 4096 x 4096 picture makes a small PNG. The large
// pictures therefore test the limit on width and height, not the one on bytes.
QByteArray pngOf(int width, int height) {
    return testimages::png(width, height, QColor(0x4f, 0x93, 0xf6));
}

// The length is passed explicitly because PNG data contains zero bytes, at which a plain C string
// would end.
std::string toStd(const QByteArray &bytes) {
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Every file below `root`, temporary ones included.
QStringList filesBelow(const QString &root) {
    QStringList files;
    // Hidden files are listed too, so a leftover with a dot name would be noticed. The iterator
    // promises no order, so a caller that expects several files has to sort the list first.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    return files;
}

} // namespace

// The server, the request counter and the logo bytes serve the whole class, while the folder and
// the cache are replaced for each test. The cache is declared after the folder, so it is also
// destroyed first if cleanup did not get to it.
class TestStationArtworkCache : public QObject {
    Q_OBJECT

private:
    LocalHttpServer server_;
    RequestCounter requests_;
    // Kept as a member so that a test can compare the stored file byte for byte with what the
    // server sent.
    QByteArray logo_ = pngOf(64, 64);
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<StationArtworkCache> cache_;

    // The name includes its subfolder, so "12/valid.png" becomes the path
    // /station-logos/12/valid.png on the test server.
    QString logoUrl(const QString &name) const {
        return server_.url(QStringLiteral("/station-logos/") + name).toString();
    }
    // Lets a plain test slot call the asynchronous lookup: the coroutine writes its answer through
    // a pointer to the local result, which stays alive because runCoroutine is called before the
    // return.
    std::optional<QString> fileFor(const QString &url) {
        std::optional<QString> result;
        // The lambda captures nothing and takes everything as parameters, because parameters are
        // copied into the coroutine frame while captures stay behind in the lambda object.
        runCoroutine([](StationArtworkCache *cache, QString url,
                        std::optional<QString> *out) -> QCoro::Task<> {
            *out = co_await cache->fileFor(url);
        }(cache_.get(), url, &result));
        return result;
    }

private slots:
    void initTestCase() {
        // Sends QStandardPaths to its test locations, so a cache built with the default root does
        // not touch the real user folders.
        QStandardPaths::setTestModeEnabled(true);
        // Each route calls this first, so refused and failing answers are counted as well as good
        // ones.
        auto count = [this](const httplib::Request &request) { requests_.count(request); };
        auto &s = server_.server();
        s.Get("/station-logos/12/valid.png",
              [this, count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  response.set_content(toStd(logo_), "image/png");
              });
        s.Get("/station-logos/12/wide.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  // 5000 is over the 4096 limit while 100 is well below it, so only the width can
                  // be the reason for a refusal. The tall picture does the same for the height,
                  // one pixel over.
                  response.set_content(toStd(pngOf(5000, 100)), "image/png");
              });
        s.Get("/station-logos/12/tall.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  response.set_content(toStd(pngOf(10, 4097)), "image/png");
              });
        s.Get("/station-logos/12/edge.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  response.set_content(toStd(pngOf(4096, 4096)), "image/png");
              });
        s.Get("/station-logos/12/garbage.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  response.set_content("this is not a picture", "image/png");
              });
        s.Get("/station-logos/12/empty.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  response.set_content("", "image/png");
              });
        s.Get("/station-logos/12/moved.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  // The target is a route that works and is counted, so following the redirect
                  // would show up as a hit on valid.png.
                  response.set_redirect("/station-logos/12/valid.png", 301);
              });
        s.Get("/station-logos/12/missing.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  response.status = 404;
              });
        // No length: the size limit must stop it while it streams.
        s.Get("/station-logos/12/endless.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  response.set_chunked_content_provider(
                      "image/png", [](std::size_t offset, httplib::DataSink &sink) {
                          // The stream ends after 80 blocks of 64 KiB, which is 5 MiB. A client
                          // without a limit would thus finish and fail the test instead of hanging
                          // it.
                          if (offset >= kFiveMiB) {
                              sink.done();
                              return true;
                          }
                          const std::string block(64 * 1024, 'x');
                          return sink.write(block.data(), block.size());
                      });
              });
        s.Get("/station-logos/12/declared.png",
              [count](const httplib::Request &request, httplib::Response &response) {
                  count(request);
                  // Giving the length up front makes the server announce 5 MiB in the header, so
                  // the answer can be refused before its body is read.
                  response.set_content_provider(
                      kFiveMiB, "image/png",
                      [](std::size_t, std::size_t length, httplib::DataSink &sink) {
                          // The provider is called again until the whole length is sent; the
                          // minimum keeps the last block from running past the end.
                          const std::string block(std::min<std::size_t>(length, 64 * 1024), 'x');
                          return sink.write(block.data(), block.size());
                      });
              });
        // Comes after the last route, so that no handler is added while the server is already
        // answering.
        server_.start();
    }

    void init() {
        requests_.clear();
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        // The lambda holds its own copy of the folder path, so it does not reach into root_ when
        // the cache asks for its root.
        cache_ =
            std::make_unique<StationArtworkCache>(server_.url(QStringLiteral("/station-logos/")),
                                                  [path = root_->path()] { return path; });
    }

    void cleanup() {
        // A download that is still running could write into the folder or use the cache after both
        // are gone, so this waits, with the event loop running, until none is left.
        QTRY_COMPARE(cache_->inFlightCount(), 0);
        cache_.reset();
        root_.reset();
    }

    void validUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        // 64 characters is the length of a SHA-256 digest in hex; together with the two-character
        // folder "ab" it forms the hashed kind of logo path.
        const QString hex64 = QString(64, QLatin1Char('a'));
        const QString base = QStringLiteral("https://logos.example/station-logos/");
        QTest::newRow("hash path") << base + "ab/" + hex64 + ".png" << true;
        QTest::newRow("numbered path") << base + "07/Radio_One-2.webp" << true;
        // 443 is the default port of https, so this address names the same server as the base,
        // which has no port written.
        QTest::newRow("default port written")
            << "https://logos.example:443/station-logos/07/a.jpg" << true;
        // Host names ignore case, so the capitals must not make this a different host.
        QTest::newRow("host in capitals") << "https://LOGOS.example/station-logos/07/a.gif" << true;
        QTest::newRow("other host") << "https://evil.example/station-logos/07/a.png" << false;
        QTest::newRow("plain http") << "http://logos.example/station-logos/07/a.png" << false;
        QTest::newRow("other port") << "https://logos.example:8443/station-logos/07/a.png" << false;
        QTest::newRow("query") << base + "07/a.png?size=1" << false;
        // A bare "?" still gives the URL a query, though an empty one. A test for query text alone
        // would let it through, and the same holds for the bare "#" below.
        QTest::newRow("empty query") << base + "07/a.png?" << false;
        QTest::newRow("fragment") << base + "07/a.png#top" << false;
        QTest::newRow("empty fragment") << base + "07/a.png#" << false;
        QTest::newRow("user info") << "https://me@logos.example/station-logos/07/a.png" << false;
        QTest::newRow("other folder") << "https://logos.example/logos/07/a.png" << false;
        QTest::newRow("upper-case hex") << base + "AB/" + hex64 + ".png" << false;
        QTest::newRow("jpeg extension") << base + "07/a.jpeg" << false;
        // Resolved, this path is /secret.png: the two ".." steps remove "07" and "station-logos",
        // although the text still begins with the base.
        QTest::newRow("dot segments") << base + "07/../../secret.png" << false;
        // Decoded, this would read 07/a.png and look valid, so the check must not accept a path
        // for what it becomes after decoding. The "%2e%2e" row does the same with "..".
        QTest::newRow("escaped slash") << base + "07%2Fa.png" << false;
        QTest::newRow("escaped dots") << base + "%2e%2e/07/a.png" << false;
        QTest::newRow("name too long")
            << base + "07/" + QString(129, QLatin1Char('n')) + ".png" << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not a url") << QStringLiteral("station-logos/07/a.png") << false;
    }

    void validUrl() {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        QCOMPARE(StationArtworkCache::validUrl(url, QUrl("https://logos.example/station-logos/")),
                 valid);
    }

    // Uses the default constructor and the one-argument validUrl, so the built-in base has to be a
    // URL that the rules of both accept.
    void buildSettingBaseIsAccepted() {
        StationArtworkCache shared;
        QVERIFY(shared.accepts(StationArtworkCache::defaultLogoBase().toString() + "07/a.png"));
        QVERIFY(StationArtworkCache::validUrl(StationArtworkCache::defaultLogoBase().toString() +
                                              "07/a.png"));
    }

    // The digest covers the whole URL, host included, and its first two hex digits name the
    // subfolder: a digest starting with 3f is stored as /r/3f/3f….img.
    void fileLayoutIsTheUrlDigest() {
        const QString url = QStringLiteral("https://logos.example/station-logos/07/a.png");
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(StationArtworkCache::pathFor(QStringLiteral("/r"), url),
                 QStringLiteral("/r/") + digest.left(2) + "/" + digest + ".img");
    }

    void offBaseUrlsAreNeverRequested_data() {
        QTest::addColumn<QString>("url");
        const QString path = QStringLiteral("/station-logos/12/valid.png");
        // Port 1 is almost surely not the server's own; should it be, port 2 is used, so the row
        // always holds a different port.
        QTest::newRow("other port")
            << QStringLiteral("http://127.0.0.1:%1%2").arg(server_.port() == 1 ? 2 : 1).arg(path);
        // This name can lead to the very same server, so the refusal has to come from comparing
        // the host text and not from a failed connection.
        QTest::newRow("other host name")
            << QStringLiteral("http://localhost:%1%2").arg(server_.port()).arg(path);
        QTest::newRow("https")
            << QStringLiteral("https://127.0.0.1:%1%2").arg(server_.port()).arg(path);
        QTest::newRow("query") << logoUrl(QStringLiteral("12/valid.png?x=1"));
        QTest::newRow("fragment") << logoUrl(QStringLiteral("12/valid.png#x"));
        QTest::newRow("bad logo path")
            << server_.url(QStringLiteral("/station-logos/valid.png")).toString();
        QTest::newRow("outside the base")
            << server_.url(QStringLiteral("/12/valid.png")).toString();
    }

    void offBaseUrlsAreNeverRequested() {
        QFETCH(QString, url);
        int fetches = 0;
        // Replaces the download itself, so attempts at other ports or hosts are noticed too; the
        // server's own counter could not see those.
        cache_->setFetchBytes([&fetches](QUrl) -> QCoro::Task<QByteArray> {
            ++fetches;
            co_return QByteArray();
        });
        QCOMPARE(fileFor(url), std::nullopt);
        QCOMPARE(fetches, 0);
        QCOMPARE(requests_.total(), 0);
        QCOMPARE(cache_->inFlightCount(), 0);
        QVERIFY(filesBelow(root_->path()).isEmpty());
    }

    // Many rows of a list may show the same logo at once. The 25 calls must share one download,
    // and each must still get the path.
    void oneDownloadForManyRows() {
        const QString url = logoUrl(QStringLiteral("12/valid.png"));
        std::vector<std::optional<QString>> results(25);
        runCoroutine([](StationArtworkCache *cache, QString url,
                        std::vector<std::optional<QString>> *out) -> QCoro::Task<> {
            // A QCoro task starts running when it is called, not when it is awaited, so all 25
            // lookups are under way before the first await below.
            std::vector<QCoro::Task<std::optional<QString>>> waiting;
            for (std::size_t i = 0; i < out->size(); ++i) {
                waiting.push_back(cache->fileFor(url));
            }
            // Checked before anything is awaited, while the shared download is still open: 25
            // callers, one entry in flight.
            CO_COMPARE(cache->inFlightCount(), 1);
            for (std::size_t i = 0; i < out->size(); ++i) {
                (*out)[i] = co_await std::move(waiting[i]);
            }
        }(cache_.get(), url, &results));

        const QString expected = StationArtworkCache::pathFor(root_->path(), url);
        for (const auto &file : results) {
            QCOMPARE(file, std::optional<QString>(expected));
        }
        QCOMPARE(requests_.hits("/station-logos/12/valid.png"), 1);
        QFile stored(expected);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), logo_);
        // The exact list also proves that the temporary file of the write is gone.
        QCOMPARE(filesBelow(root_->path()), QStringList{expected});

        // Later rows are answered from the disk.
        QCOMPARE(fileFor(url), std::optional<QString>(expected));
        QCOMPARE(requests_.hits("/station-logos/12/valid.png"), 1);
    }

    // Both sides are exactly 4096, so the limit includes its own value; 4097 is refused in the
    // taller row of refusedAnswers.
    void largestAcceptedPicture() {
        const QString url = logoUrl(QStringLiteral("12/edge.png"));
        QCOMPARE(fileFor(url), StationArtworkCache::pathFor(root_->path(), url));
    }

    void refusedAnswers_data() {
        QTest::addColumn<QString>("name");
        // Part of the debug message the row must produce. An empty text means the test sets up no
        // expected message for that row.
        QTest::addColumn<QString>("logged");
        QTest::newRow("wider than 4096") << "12/wide.png" << QString();
        QTest::newRow("taller than 4096") << "12/tall.png" << QString();
        QTest::newRow("empty body") << "12/empty.png" << QString();
        QTest::newRow("undecodable") << "12/garbage.png"
                                     << "Cannot decode the image";
        QTest::newRow("redirect not followed") << "12/moved.png"
                                               << "Invalid artwork response";
        QTest::newRow("not found") << "12/missing.png"
                                   << "Invalid artwork response";
        // This body is refused as an invalid response, while the one without a length is stopped
        // with the size message, so the two rows take different paths.
        QTest::newRow("declared over 4 MiB") << "12/declared.png"
                                             << "Invalid artwork response";
        QTest::newRow("streams over 4 MiB") << "12/endless.png"
                                            << "Artwork exceeds size limit";
    }

    void refusedAnswers() {
        QFETCH(QString, name);
        QFETCH(QString, logged);
        const QString url = logoUrl(name);
        const std::string path = "/station-logos/" + name.toStdString();
        // With two attempts the hit count must be 1 and then 2, which shows that a refusal is not
        // remembered.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            if (!logged.isEmpty()) {
                // Has to be set before the call that logs, once per attempt. The test also fails
                // if the message never comes.
                QTest::ignoreMessage(QtDebugMsg,
                                     QRegularExpression("^Station artwork unavailable: .*" +
                                                        QRegularExpression::escape(logged)));
            }
            QCOMPARE(fileFor(url), std::nullopt);
            // Nothing is stored, so the next request downloads again.
            QCOMPARE(requests_.hits(path), attempt);
            QVERIFY(filesBelow(root_->path()).isEmpty());
        }
        QCOMPARE(requests_.hits("/station-logos/12/valid.png"), 0);
    }

    void damagedFileOnDiskIsReplaced_data() {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::newRow("truncated to nothing") << QByteArray();
        // One byte over the limit is enough to make the stored file unusable.
        QTest::newRow("over 4 MiB") << QByteArray(StationArtworkCache::kMaxBytes + 1, 'x');
    }

    void damagedFileOnDiskIsReplaced() {
        QFETCH(QByteArray, onDisk);
        const QString url = logoUrl(QStringLiteral("12/valid.png"));
        const QString path = StationArtworkCache::pathFor(root_->path(), url);
        // The subfolder is named after the digest and does not exist in a new root; without it the
        // file could not be opened for writing.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(onDisk);
        damaged.close();

        QCOMPARE(fileFor(url), std::optional<QString>(path));
        QCOMPARE(requests_.hits("/station-logos/12/valid.png"), 1);
        QFile stored(path);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), logo_);
        QCOMPARE(filesBelow(root_->path()), QStringList{path});
    }

    // The stored bytes are not a picture, yet the path is returned without a request: a file that
    // is neither empty nor too large counts as a hit without being decoded.
    void hitOnDiskIsNotFetchedAgain() {
        const QString url = logoUrl(QStringLiteral("12/valid.png"));
        const QString path = StationArtworkCache::pathFor(root_->path(), url);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("kept bytes");
        kept.close();

        QCOMPARE(fileFor(url), std::optional<QString>(path));
        QCOMPARE(requests_.total(), 0);
    }

    void failedWriteLeavesNoTemporaryFile() {
        const QString url = logoUrl(QStringLiteral("12/valid.png"));
        const QString path = StationArtworkCache::pathFor(root_->path(), url);
        // A file where the subfolder belongs makes the write fail, even for root.
        QFile blocker(QFileInfo(path).absolutePath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^Station artwork unavailable: Cannot create"));
        QCOMPARE(fileFor(url), std::nullopt);
        // Just the blocking file remains, so the failed write neither replaced it nor left a
        // temporary beside it.
        QCOMPARE(filesBelow(root_->path()), QStringList{blocker.fileName()});
    }

    // Temporaries of killed writes used to stay forever.
    void staleTemporariesAreSweptWhenTheCacheStarts() {
        const QString url = logoUrl(QStringLiteral("12/valid.png"));
        const QString path = StationArtworkCache::pathFor(root_->path(), url);
        const QString folder = root_->path() + QStringLiteral("/ab/");
        QVERIFY(QDir().mkpath(folder));
        const QString stale = folder + QString(64, u'a') + QStringLiteral(".img.tmp");
        const QString staleOldName = folder + QString(64, u'b') + QStringLiteral(".img.tmp.123");
        const QString fresh = folder + QString(64, u'c') + QStringLiteral(".img.tmp");
        const QString other = folder + QStringLiteral("notes.tmp");
        // A killed write of the very logo that is loaded now: the new write takes its name.
        const QString leftover = path + QStringLiteral(".tmp");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-1);
        for (const QString &name : {stale, staleOldName, fresh, other, leftover}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half a logo");
            // Writes the buffered bytes out before the time is set; a later write on close would
            // set the modification time back to now.
            QVERIFY(file.flush());
            // The fresh file and the leftover keep the current time, so age alone cannot explain
            // why the leftover is gone at the end.
            if (name != fresh && name != leftover) {
                QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
            }
        }

        QCOMPARE(fileFor(url), std::optional<QString>(path));
        // "fresh" is too young for the sweep, "other" lacks the .img.tmp name, and "path" is the
        // finished logo.
        QStringList expected{fresh, other, path};
        QStringList files = filesBelow(root_->path());
        expected.sort();
        files.sort();
        QCOMPARE(files, expected);
    }

    void unreachableServerGivesNothing() {
        auto offline = std::make_unique<LocalHttpServer>();
        offline->start();
        const QUrl base = offline->url(QStringLiteral("/station-logos/"));
        // The server was started just to get a real port; once it is destroyed, nothing of this
        // test listens there and the request fails.
        offline.reset();
        StationArtworkCache cache(base, [path = root_->path()] { return path; });
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Station artwork unavailable: "));
        // Starts with a value, so an empty result at the end must have been written by the
        // coroutine.
        std::optional<QString> result = QStringLiteral("unset");
        runCoroutine([](StationArtworkCache *cache, QString url,
                        std::optional<QString> *out) -> QCoro::Task<> {
            *out = co_await cache->fileFor(url);
        }(&cache, base.toString() + "12/valid.png", &result));
        QCOMPARE(result, std::nullopt);
    }

    void defaultRootIsUnderApplicationSupport() {
        // Only the end of the path is compared, because the part before it depends on the platform
        // and on the test mode.
        QVERIFY(StationArtworkCache::defaultRoot().endsWith("/station-artwork/v1"));
    }
};

// The tests need an event loop for timers and network replies but no window system, hence the main
// without a GUI.
QTEST_GUILESS_MAIN(TestStationArtworkCache)
#include "tst_station_artwork_cache.moc"
