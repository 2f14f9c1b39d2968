/*
 * Plays nothing: calls are logged, and state changes follow from them or from the test's commands.
 * load() parks its coroutine on a PendingLoad until completeLoad(), failLoad() or an interruption
 * settles it through settlePending(). hasSource_ turns true only in completeLoad(), and play()
 * requires it, so a load has to complete before play() can succeed.
 */
#include "platform/testing/fake_audio_player.h"

#include "platform/latch.h"

#include <algorithm>

// Shared by the player and the waiting load(). A null error means that the load succeeded.
struct FakeAudioPlayer::PendingLoad {
    Latch settled;
    std::exception_ptr error;
};

FakeAudioPlayer::FakeAudioPlayer(QObject *parent) : AudioPlayer(parent) {
}

// A load still waiting here stays suspended for good; nothing is resumed from a destructor.
FakeAudioPlayer::~FakeAudioPlayer() = default;

QCoro::Task<> FakeAudioPlayer::load(const QUrl &url, const Headers &headers) {
    loads_.append({url, headers});
    // Settled before the new entry is stored, so the interruption reaches the older load and not
    // this one.
    settlePending(std::make_exception_ptr(PlayerInterruptedError()));
    hasSource_ = false;
    reportStreamTitle(QString());
    buffer_.reset();
    setState({false, ProcessingState::Loading});
    auto pending = std::make_shared<PendingLoad>();
    pending_ = pending;
    // completeLoad() empties pending_, so the rest of this coroutine works through its own local
    // pointer.
    if (loadsCompleteAtOnce_) {
        completeLoad();
    }
    // The shared pointer keeps the gate alive even if the player goes away meanwhile.
    co_await pending->settled.wait();
    if (pending->error) {
        std::rethrow_exception(pending->error);
    }
}

QCoro::Task<> FakeAudioPlayer::play() {
    ++playCount_;
    // An armed failure wins over a missing source, and a failed call has already been counted.
    if (playFailure_) {
        throw PlayerFailure(playFailure_->first, playFailure_->second.toStdString());
    }
    if (!hasSource_) {
        throw PlayerFailure(0, "No source to play");
    }
    setState({true, state_.processingState});
    co_return;
}

QCoro::Task<> FakeAudioPlayer::pause() {
    ++pauseCount_;
    setState({false, state_.processingState});
    co_return;
}

QCoro::Task<> FakeAudioPlayer::stop() {
    ++stopCount_;
    settlePending(std::make_exception_ptr(PlayerInterruptedError()));
    hasSource_ = false;
    reportStreamTitle(QString());
    buffer_.reset();
    setState({false, ProcessingState::Idle});
    co_return;
}

QCoro::Task<> FakeAudioPlayer::setVolume(double volume) {
    // The log holds the clamped value: setVolume(1.5) records 1.0.
    volume_ = std::clamp(volume, 0.0, 1.0);
    volumes_.append(volume_);
    co_return;
}

void FakeAudioPlayer::dispose() {
    disposed_ = true;
    settlePending(std::make_exception_ptr(PlayerInterruptedError()));
    hasSource_ = false;
    setState({false, ProcessingState::Idle});
}

QList<QUrl> FakeAudioPlayer::loadedUrls() const {
    QList<QUrl> urls;
    for (const auto &load : loads_) {
        urls.append(load.url);
    }
    return urls;
}

bool FakeAudioPlayer::hasPendingLoad() const {
    return pending_ != nullptr;
}

void FakeAudioPlayer::completeLoad() {
    if (!pending_) {
        return;
    }
    // Set before the state is reported and the waiter resumes, so either of them can call play()
    // straight away.
    hasSource_ = true;
    setState({false, ProcessingState::Ready});
    settlePending(nullptr);
}

void FakeAudioPlayer::failLoad(int code, const QString &message) {
    if (!pending_) {
        return;
    }
    setState({false, ProcessingState::Idle});
    settlePending(std::make_exception_ptr(PlayerFailure(code, message.toStdString())));
}

void FakeAudioPlayer::failPlays(int code, const QString &message) {
    playFailure_ = std::make_pair(code, message);
}

void FakeAudioPlayer::clearPlayFailure() {
    playFailure_.reset();
}

void FakeAudioPlayer::setState(PlayerState state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    emit stateChanged(state_);
}

void FakeAudioPlayer::emitError(int code, const std::optional<QString> &message) {
    emit errorOccurred(PlayerError{code, message, std::nullopt});
}

void FakeAudioPlayer::settlePending(std::exception_ptr error) {
    if (!pending_) {
        return;
    }
    // Cleared first: the waiting coroutine may resume inside open() and start a new load.
    const auto pending = std::move(pending_);
    pending_.reset();
    // Stored before the latch opens, because the resumed load() reads it to choose between
    // returning and throwing.
    pending->error = std::move(error);
    pending->settled.open();
}

void FakeAudioPlayer::announceTitle(const QString &title) {
    reportStreamTitle(title);
}

QCoro::Task<> FakeAudioPlayer::seekTo(double position) {
    // Both ends count as inside: with a buffer from 10 to 40, 40 moves the position and 41 goes to
    // the base class.
    if (!buffer_ || position < buffer_->start || position > buffer_->end) {
        co_await AudioPlayer::seekTo(position);
        co_return;
    }
    buffer_->position = position;
}

QCoro::Task<> FakeAudioPlayer::setAudioFilter(QString graph) {
    audioFilters_.append(std::move(graph));
    co_return;
}
