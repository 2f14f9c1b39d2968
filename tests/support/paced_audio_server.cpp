/*
 * Streams encoded audio in chunks timed by the steady clock, starting the source over when it runs
 * out. The constructor makes the audio and registers the routes before it starts the server. Each
 * stream request gets a Listener holding its progress, and httplib calls the content provider
 * again and again, one chunk per call. Server threads write the record of the last request and the
 * test reads it, both under the mutex.
 */
#include "tests/support/paced_audio_server.h"

#include "tests/support/test_audio.h"

#include <QDir>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kToneSeconds = 20;

// One ICY metadata block: a length byte and that many 16-byte units of text.
std::string metadataBlock(int number) {
    // Rounds the text up to whole 16-byte units. "StreamTitle='Song 1';" has 21 characters, so it
    // is padded to 32, the length byte is 2 and the block takes 33 bytes.
    std::string text = "StreamTitle='Song " + std::to_string(number) + "';";
    text.resize((text.size() + 15) / 16 * 16, '\0');
    return std::string(1, static_cast<char>(text.size() / 16)) + text;
}

// Progress of one response. It is shared with the content provider, which runs after the route
// handler has returned.
struct Listener {
    std::size_t position = 0;
    std::size_t audioSent = 0;
    std::size_t untilMetadata = 0;
    int blocks = 0;
    int request = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

} // namespace

PacedAudioServer::PacedAudioServer(const QString &folder, int noiseSeconds) {
    mp3_ = testaudio::makeMp3(QDir(folder).filePath(QStringLiteral("paced.mp3")), kToneSeconds);
    aac_ =
        testaudio::makeTone(QDir(folder).filePath(QStringLiteral("paced.aac")), kToneSeconds,
                            {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                             QStringLiteral("128k"), QStringLiteral("-f"), QStringLiteral("adts")});
    if (noiseSeconds > 0) {
        noise_ = testaudio::makeNoiseMp3(QDir(folder).filePath(QStringLiteral("noise.mp3")),
                                         noiseSeconds);
    }
    server_.server().Get("/empty.mp3", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("", "audio/mpeg");
    });
    server_.server().Get(R"(/(tone|noise)\.(mp3|aac))", [this](const httplib::Request &request,
                                                               httplib::Response &response) {
        const bool noise = request.matches[1] == "noise";
        const bool mp3 = request.matches[2] == "mp3";
        // Noise exists as MP3 and just when the constructor was asked for it; other noise requests
        // get a 404.
        if (noise && (!mp3 || noise_.isEmpty())) {
            response.status = 404;
            return;
        }
        const std::string audio = (noise ? noise_ : mp3 ? mp3_ : aac_).toStdString();
        const std::size_t metaInt =
            request.has_param("metaint") ? std::stoul(request.get_param_value("metaint")) : 0;
        // "seconds=2" gives 32000 bytes. Without the parameter, npos serves as a total that is
        // never reached in practice.
        const std::size_t total =
            request.has_param("seconds")
                ? std::stoul(request.get_param_value("seconds")) * kBytesPerSecond
                : std::string::npos;
        const std::string type = request.has_param("type") ? request.get_param_value("type")
                                                           : (mp3 ? "audio/mpeg" : "audio/aac");
        if (metaInt > 0) {
            response.set_header("icy-metaint", std::to_string(metaInt));
        }
        auto listener = std::make_shared<Listener>();
        {
            // The record, its start time and the request number change together, so a chunk from
            // an earlier request cannot slip into the new record.
            const std::lock_guard lock(mutex_);
            sent_.clear();
            started_ = listener->start;
            listener->request = ++requests_;
        }
        // The first metadata block follows metaInt bytes of audio, not the headers.
        listener->untilMetadata = metaInt;
        response.set_chunked_content_provider(
            type, [this, audio, metaInt, total, listener](std::size_t, httplib::DataSink &sink) {
                // Returning false makes httplib drop the connection, whereas done() below ends the
                // body properly.
                if (stopping_) {
                    return false;
                }
                if (listener->audioSent >= total) {
                    sink.done();
                    return true;
                }
                // Chunk n leaves at n x 100 ms after the first.
                const auto due = listener->start +
                                 std::chrono::milliseconds(100) *
                                     (listener->audioSent / static_cast<std::size_t>(kChunkBytes));
                // The due time comes from the bytes sent so far, not from the previous chunk, so
                // delays do not add up: after 4800 bytes it is 300 ms past the start, and a late
                // chunk is followed by quicker ones until the schedule is met.
                std::this_thread::sleep_until(due);
                std::string chunk;
                const std::size_t want =
                    std::min<std::size_t>(kChunkBytes, total - listener->audioSent);
                // Wraps round the end of the source: with 1000 bytes left and 1600 wanted, it
                // takes 1000, goes back to position 0 and takes 600 more.
                while (chunk.size() < want) {
                    const std::size_t take =
                        std::min(want - chunk.size(), audio.size() - listener->position);
                    chunk.append(audio, listener->position, take);
                    listener->position = (listener->position + take) % audio.size();
                }
                listener->audioSent += chunk.size();
                {
                    // Recorded before the write, so sentAudio() can be a chunk ahead of what the
                    // client has received.
                    const std::lock_guard lock(mutex_);
                    // A request that was left keeps sending a little; only the last one counts.
                    if (listener->request == requests_)
                        sent_.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
                }
                if (metaInt == 0) {
                    return sink.write(chunk.data(), chunk.size());
                }
                std::string out;
                std::size_t at = 0;
                // The countdown carries over between chunks. With metaInt 1000, the first
                // 1600-byte chunk goes out as 1000 bytes, a block and 600 bytes, which leaves 400
                // before the next block.
                while (at < chunk.size()) {
                    const std::size_t take = std::min(listener->untilMetadata, chunk.size() - at);
                    out.append(chunk, at, take);
                    at += take;
                    listener->untilMetadata -= take;
                    if (listener->untilMetadata == 0) {
                        // Every other block is empty (length byte 0).
                        ++listener->blocks;
                        // Blocks count from 1 and odd ones carry a title, so a listener sees "Song
                        // 1", then "Song 3".
                        out += listener->blocks % 2 == 0 ? std::string(1, '\0')
                                                         : metadataBlock(listener->blocks);
                        listener->untilMetadata = metaInt;
                    }
                }
                return sink.write(out.data(), out.size());
            });
    });
    server_.start();
}

PacedAudioServer::~PacedAudioServer() {
    // Needed here although server_ stops itself: it is declared first and so destroyed last, after
    // the mutex and buffers its handlers use.
    stop();
}

QUrl PacedAudioServer::url(const QString &pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.port()).arg(pathAndQuery));
}

QByteArray PacedAudioServer::sentAudio() const {
    const std::lock_guard lock(mutex_);
    return sent_;
}

std::chrono::steady_clock::time_point PacedAudioServer::startedAt() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

void PacedAudioServer::stop() {
    // Set before stopping the server, which waits for its handlers; an endless body would
    // otherwise keep it waiting.
    stopping_ = true;
    server_.stop();
}
