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
    friend bool operator==(const PlayerState &, const PlayerState &) = default;
};

struct PlayerError {
    int code = 0;
    std::optional<QString> message;
    /// The message in Chinese when the player wrote it itself: it is then shown in the app
    /// language, `message` being the English text.
    std::optional<QString> chineseMessage;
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

    /// Releases the backend; the player is idle and silent afterwards.
    virtual void dispose() = 0;

signals:
    void stateChanged(PlayerState state);
    void errorOccurred(PlayerError error);
};
