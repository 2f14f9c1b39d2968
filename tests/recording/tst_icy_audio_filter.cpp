#include "recording/icy_audio_filter.h"

#include "platform/net/http_client.h"
#include "tests/support/coro_test.h"
#include "tools/standin/server/standin_server.h"

#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// Takes ints because char may be signed, and a braced list of chars would then reject 0xa1 as a
// narrowing conversion.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values) {
        out.append(static_cast<char>(value));
    }
    return out;
}

// metaInt 4: a1..a4, a block of one unit, b1..b4, an empty block, c1 c2.
QByteArray exampleBody() {
    // The length byte counts units of 16 bytes: 0x01 announces the 16 'm' bytes and 0x00 announces
    // none. Of the 28 bytes, 10 are audio, 2 are length bytes and 16 are metadata.
    return bytes({0xa1, 0xa2, 0xa3, 0xa4, 0x01}) + QByteArray(16, 'm') +
           bytes({0xb1, 0xb2, 0xb3, 0xb4, 0x00, 0xc1, 0xc2});
}

// The last two bytes are only half an interval, and they are expected all the same: audio comes
// out as it arrives, not once an interval is full.
QByteArray exampleAudio() {
    return bytes({0xa1, 0xa2, 0xa3, 0xa4, 0xb1, 0xb2, 0xb3, 0xb4, 0xc1, 0xc2});
}

// One filter sees all the chunks in order, so its counters carry over. The last chunk may be
// short: a chunk size of 5 cuts 28 bytes into five full pieces and one of 3. The size must be
// positive or the loop never ends.
QByteArray filterInChunks(const QByteArray &body, qsizetype chunk, std::int64_t metaInt) {
    IcyAudioFilter filter(metaInt);
    QByteArray audio;
    for (qsizetype at = 0; at < body.size(); at += chunk) {
        audio += filter.add(body.mid(at, chunk));
    }
    return audio;
}

// Reads `audioBytes` of audio from the stand-in's stream at `path`: the body itself, or through
// a filter built from the answer's "icy-metaint" header.
QCoro::Task<QByteArray> readAudio(QUrl url, qsizetype audioBytes, bool expectIcy) {
    // Declared before the response, so it is destroyed after it when the coroutine frame goes
    // away.
    HttpClient client;
    HttpRequest request;
    request.url = url;
    // Both kinds of request send the same header, so the URL's query is all that tells them apart.
    request.headers.set("Icy-MetaData", "0");
    const std::unique_ptr<HttpResponse> response = client.send(request);
    const HttpResponseHead head = co_await response->head();
    std::optional<IcyAudioFilter> filter =
        icyAudioFilterForHeaderValues(head.headers.values("icy-metaint"));
    // Checked in both directions. If the metadata run got no header, it would compare plain audio
    // with plain audio and pass without testing the filter.
    if (filter.has_value() != expectIcy) {
        throw std::runtime_error("unexpected icy-metaint header");
    }
    QByteArray audio;
    // Counts audio after filtering, not bytes received. With an interval of 1, each audio byte is
    // followed by at least a length byte, so the loop takes in about twice as much as it keeps.
    while (audio.size() < audioBytes) {
        const std::optional<QByteArray> chunk = co_await response->readChunk();
        if (!chunk) {
            throw std::runtime_error("stream ended");
        }
        audio += filter ? filter->add(*chunk) : *chunk;
    }
    // The read stops at a byte count, not at the end of the stream, so the response is ended by
    // hand. The last chunk may overshoot the count, hence the cut below.
    response->cancel();
    co_return audio.left(audioBytes);
}

} // namespace

class TestIcyAudioFilter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void headerValues_data();
    void headerValues();
    void constructorChecksTheInterval_data();
    void constructorChecksTheInterval();
    void exampleYieldsAudioInEveryChunking();
    void stateCarriesOverChunkEnds();
    void strippedStandinStreamEqualsItsAudio_data();
    void strippedStandinStreamEqualsItsAudio();

private:
    std::unique_ptr<StandinServer> server_;
};

void TestIcyAudioFilter::initTestCase() {
    server_ = std::make_unique<StandinServer>();
    server_->start();
}

void TestIcyAudioFilter::cleanupTestCase() {
    server_.reset();
}

void TestIcyAudioFilter::headerValues_data() {
    QTest::addColumn<QList<QByteArray>>("values");
    QTest::addColumn<qint64>("metaInt"); // 0: no filter

    QTest::newRow("8192 with white space") << QList<QByteArray>{" 8192\t"} << qint64(8192);
    QTest::newRow("largest") << QList<QByteArray>{"16777216"} << qint64(16777216);
    QTest::newRow("smallest") << QList<QByteArray>{"1"} << qint64(1);
    QTest::newRow("plus sign") << QList<QByteArray>{"+16000"} << qint64(16000);
    // Hexadecimal needs the 0x prefix: 0x2000 is 8192. Leading zeros alone do not mean octal, as
    // the next row shows.
    QTest::newRow("hexadecimal") << QList<QByteArray>{"0x2000"} << qint64(8192);
    QTest::newRow("leading zeros") << QList<QByteArray>{"0008192"} << qint64(8192);
    QTest::newRow("absent") << QList<QByteArray>{} << qint64(0);
    QTest::newRow("zero") << QList<QByteArray>{"0"} << qint64(0);
    QTest::newRow("one too large") << QList<QByteArray>{"16777217"} << qint64(0);
    QTest::newRow("negative") << QList<QByteArray>{"-8192"} << qint64(0);
    QTest::newRow("not a number") << QList<QByteArray>{"abc"} << qint64(0);
    QTest::newRow("empty") << QList<QByteArray>{""} << qint64(0);
    QTest::newRow("prefix only") << QList<QByteArray>{"0x"} << qint64(0);
    QTest::newRow("trailing text") << QList<QByteArray>{"8192kb"} << qint64(0);
    // Too long for 64 bits; it must be refused rather than wrap round into the valid range.
    QTest::newRow("huge") << QList<QByteArray>{"99999999999999999999999999"} << qint64(0);
    QTest::newRow("two values") << QList<QByteArray>{"8192", "8192"} << qint64(0);
}

void TestIcyAudioFilter::headerValues() {
    QFETCH(QList<QByteArray>, values);
    QFETCH(qint64, metaInt);
    const std::optional<IcyAudioFilter> filter = icyAudioFilterForHeaderValues(values);
    // Zero can stand for "no filter" in the table because it is itself outside the valid range.
    QCOMPARE(filter.has_value(), metaInt != 0);
    if (filter) {
        QCOMPARE(filter->metaInt(), metaInt);
        // A new filter starts with a whole interval of audio before the first length byte.
        QCOMPARE(filter->audioRemaining(), metaInt);
        QCOMPARE(filter->metadataRemaining(), 0);
    }
}

void TestIcyAudioFilter::constructorChecksTheInterval_data() {
    QTest::addColumn<qint64>("metaInt");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0") << qint64(0) << false;
    QTest::newRow("-1") << qint64(-1) << false;
    QTest::newRow("1") << qint64(1) << true;
    QTest::newRow("16777216") << qint64(16777216) << true;
    QTest::newRow("16777217") << qint64(16777217) << false;
}

void TestIcyAudioFilter::constructorChecksTheInterval() {
    QFETCH(qint64, metaInt);
    QFETCH(bool, valid);
    try {
        IcyAudioFilter filter(metaInt);
        // Reached only if the constructor did not throw, so for an invalid interval this line is
        // the failure.
        QVERIFY(valid);
    } catch (const std::invalid_argument &error) {
        QVERIFY(!valid);
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Invalid icy-metaint"));
    }
}

void TestIcyAudioFilter::exampleYieldsAudioInEveryChunking() {
    const QByteArray body = exampleBody();
    // Runs from single bytes to the whole body at once, so chunk ends fall on both sides of each
    // length byte and inside the block.
    for (qsizetype chunk = 1; chunk <= body.size(); ++chunk) {
        QCOMPARE(filterInChunks(body, chunk, 4), exampleAudio());
    }
}

void TestIcyAudioFilter::stateCarriesOverChunkEnds() {
    IcyAudioFilter filter(4);
    const QByteArray body = exampleBody();
    // The length byte ends the first chunk; the block is split over three chunks.
    QCOMPARE(filter.add(body.left(5)), body.left(4));
    QCOMPARE(filter.metadataRemaining(), 16);
    QCOMPARE(filter.add(body.mid(5, 6)), QByteArray());
    // Two pieces of 6 take 12 of the 16 metadata bytes and leave 4.
    QCOMPARE(filter.add(body.mid(11, 6)), QByteArray());
    QCOMPARE(filter.metadataRemaining(), 4);
    // Offsets 17 to 20 are the rest of the block; offset 21 is b1, the first byte of the next
    // interval, which leaves 3 of 4.
    QCOMPARE(filter.add(body.mid(17, 5)), bytes({0xb1}));
    QCOMPARE(filter.audioRemaining(), 3);
    // An empty block is followed directly by audio.
    QCOMPARE(filter.add(body.mid(22)), bytes({0xb2, 0xb3, 0xb4, 0xc1, 0xc2}));
    QCOMPARE(filter.audioRemaining(), 2);
}

void TestIcyAudioFilter::strippedStandinStreamEqualsItsAudio_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("metaInt");
    QTest::newRow("mp3 every byte") << QStringLiteral("mp3") << 1;
    QTest::newRow("mp3 odd interval") << QStringLiteral("mp3") << 1000;
    QTest::newRow("mp3 8192") << QStringLiteral("mp3") << 8192;
    QTest::newRow("aac 16000") << QStringLiteral("aac") << 16000;
    QTest::newRow("aac 20000") << QStringLiteral("aac") << 20000;
}

void TestIcyAudioFilter::strippedStandinStreamEqualsItsAudio() {
    QFETCH(QString, format);
    QFETCH(int, metaInt);
    const StreamKind kind = format == QStringLiteral("mp3") ? StreamKind::Mp3 : StreamKind::Aac;
    const CatalogueStation *station = nullptr;
    for (const auto &candidate : server_->catalogue().stations()) {
        // The candidate is bound by reference, so the pointer names the container's element; a
        // copy would be gone after its turn of the loop.
        if (candidate.kind == kind) {
            station = &candidate;
            break;
        }
    }
    QVERIFY(station);
    const QString path =
        QStringLiteral("/streams/%1.%2").arg(QString::fromStdString(station->id), format);
    // Longer than the largest interval in the table, 20000, so every row crosses at least one
    // metadata position.
    constexpr qsizetype kAudioBytes = 24000;
    runCoroutine([&]() -> QCoro::Task<> {
        // Every connection starts at the same point of the same clip.
        const QByteArray sent = co_await readAudio(server_->url(path), kAudioBytes, false);
        QUrl icyUrl = server_->url(path);
        icyUrl.setQuery(QStringLiteral("metaint=%1").arg(metaInt));
        const QByteArray stripped = co_await readAudio(icyUrl, kAudioBytes, true);
        CO_COMPARE(stripped.size(), kAudioBytes);
        CO_VERIFY(stripped == sent);
    }());
}

QTEST_GUILESS_MAIN(TestIcyAudioFilter)
#include "tst_icy_audio_filter.moc"
