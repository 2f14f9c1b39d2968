#pragma once

#include "platform/bilingual_text.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>

enum class ProcessingState { Idle, Loading, Buffering, Ready, Completed };

/// "idle", "loading", "buffering", "ready" or "completed": the names the playback log writes.
[[nodiscard]] QString processingStateName(ProcessingState state);

struct PlayerState {
    bool playing = false;
    ProcessingState processingState = ProcessingState::Idle;
    /// The listener hears the source: playing, and not waiting for data.
    [[nodiscard]] bool heard() const {
        return playing && processingState == ProcessingState::Ready;
    }
    friend bool operator==(const PlayerState &, const PlayerState &) = default;
};

struct PlayerError {
    int code = 0;
    std::optional<QString> message;
    /// The message in Chinese when the player wrote it itself: it is then shown in the app
    /// language, `message` being the English text.
    std::optional<QString> chineseMessage;
};

/// What the player keeps of a live source behind the moment it plays, in seconds on the
/// source's own time line.
struct PlayerBuffer {
    /// The oldest moment that can be played again.
    double start = 0;
    /// The live moment: where playback would be now had the listener never gone back. The
    /// newest audio received can run a few seconds ahead of it (a server's first burst).
    double end = 0;
    /// The moment playing now.
    double position = 0;
    /// The audio codec as the player names it ("mp3", "aac", ...); empty when unknown.
    QString codec;
};

/// How much of a live source the player keeps for playing again.
struct BackBufferLimits {
    /// 0 keeps nothing behind the playing moment.
    int minutes = 0;
    /// Where a buffer too large for memory is kept.
    QString diskFolder;
};

Q_DECLARE_METATYPE(PlayerState)
Q_DECLARE_METATYPE(PlayerError)

/// A load that a newer load replaced before it finished. Never a playback failure.
class PlayerInterruptedError : public std::runtime_error {
public:
    PlayerInterruptedError() : std::runtime_error("Loading interrupted") {}
};

/// The player could not load or play its source.
class PlayerFailure : public std::runtime_error, public BilingualText {
public:
    /// A failure with someone else's message (the audio library's).
    PlayerFailure(int code, const std::string &message)
        : std::runtime_error(message), code_(code) {}
    /// A failure with a message of the player's own, shown in the app language.
    PlayerFailure(int code, const QString &chinese, const QString &english)
        : std::runtime_error(english.toStdString()), BilingualText(chinese, english), code_(code) {}
    [[nodiscard]] int code() const { return code_; }

private:
    int code_;
};

/// A streaming audio player: one network source at a time (progressive MP3/AAC or HLS).
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    using Headers = QHash<QString, QString>;

    using QObject::QObject;
    ~AudioPlayer() override = default;

    /// Makes `url` the current source, paused. Completes when it is ready to play; fails with
    /// PlayerFailure on error, or PlayerInterruptedError when a newer load (or stop) replaced it.
    virtual QCoro::Task<> load(const QUrl &url, const Headers &headers = {}) = 0;
    /// Starts or resumes playback. Completes once playback is under way; fails when it cannot
    /// start. Errors while playing arrive on errorOccurred instead.
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    /// Drops the source; the processing state returns to idle.
    virtual QCoro::Task<> stop() = 0;

    [[nodiscard]] virtual PlayerState state() const = 0;
    [[nodiscard]] bool playing() const { return state().playing; }
    [[nodiscard]] ProcessingState processingState() const { return state().processingState; }

    /// 0.0 .. 1.0.
    [[nodiscard]] virtual double volume() const = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0;
    /// Runs the decoded audio through `graph`, an FFmpeg filter graph ("" for none), before
    /// the volume. A player without filters ignores it; a graph the player cannot build fails.
    virtual QCoro::Task<> setAudioFilter(QString graph);

    /// Delivers the current state to `onState` at once, then every change, while `context` lives.
    QMetaObject::Connection subscribeState(QObject *context,
                                           std::function<void(PlayerState)> onState);

    /// The back buffer the next load keeps. A player without one ignores it.
    virtual void setBackBuffer(const BackBufferLimits &limits);
    /// The current source's back buffer; none without a source or a player that keeps one.
    [[nodiscard]] virtual std::optional<PlayerBuffer> buffer() const;
    /// Plays on from `position` inside buffer(); fails with PlayerFailure outside it or
    /// without a buffer.
    virtual QCoro::Task<> seekTo(double position);
    /// Writes the buffered audio from `from` to `to` to `file`, in the container its extension
    /// names, without decoding it again. Fails with PlayerFailure.
    virtual QCoro::Task<> saveBuffer(double from, double to, QString file);

    /// Releases the backend; the player is idle and silent afterwards.
    virtual void dispose() = 0;

    /// The song title that the current source announces in its stream, sanitized; empty when
    /// it announces none, and after a new load or a stop.
    [[nodiscard]] const QString &streamTitle() const { return streamTitle_; }

signals:
    void stateChanged(PlayerState state);
    void errorOccurred(PlayerError error);
    void streamTitleChanged(const QString &title);

protected:
    /// Keeps `title` and emits streamTitleChanged() when it differs from the last one.
    void reportStreamTitle(const QString &title);

private:
    QString streamTitle_;
};
