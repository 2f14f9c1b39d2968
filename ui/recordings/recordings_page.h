#pragma once

#include "recording/recording_library.h"
#include "recording/saved_recording.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppBar;
class IndeterminateProgressBar;
class QLabel;
class QStackedWidget;
class QToolButton;
class RecordingListView;
class SnackBar;

/// The saved recordings grouped by day, newest first: a click opens one in the system's player
/// (through the host), the delete button deletes one after asking. Works on the recording
/// library directly. A page of the app's page stack; its back button, Alt+Left and the mouse's
/// Back button leave it.
class RecordingsPage : public QWidget {
    Q_OBJECT

public:
    /// Makes the page's library, once, at its first refresh.
    using LibrarySource = std::function<QCoro::Task<RecordingLibrary>()>;

    /// Starts the first refresh at once.
    explicit RecordingsPage(LibrarySource source, QWidget *parent = nullptr);
    ~RecordingsPage() override;

    /// Lists the recordings again. The page keeps showing what it showed while this runs; the
    /// refresh that ends last decides. Never fails: a failure replaces the list by its text.
    QCoro::Task<> refresh();
    /// Awaits one entry's action; a failure shows its text in a snack bar while the page lives.
    QCoro::Task<> run(QCoro::Task<> action);
    /// Once listed, `file` (else the first recording of `day`) is scrolled to the top and made
    /// the current entry.
    void reveal(const QString &file, const QString &day);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] const std::optional<QString> &error() const { return error_; }
    [[nodiscard]] const QList<SavedRecording> &recordings() const { return recordings_; }
    [[nodiscard]] RecordingListView *list() const { return list_; }

signals:
    /// A refresh has ended, with or without a list.
    void refreshed();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();
    /// Shows what the state says: progress, the error, the empty text or the list.
    void showState();
    void open(int row);
    void askToDelete(int row);
    QCoro::Task<> confirmAndDelete(SavedRecording recording);
    QCoro::Task<> deleteAndRefresh(SavedRecording recording);
    void applyReveal();

    LibrarySource source_;
    std::optional<RecordingLibrary> library_;
    QList<SavedRecording> recordings_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<std::pair<QString, QString>> reveal_;

    AppBar *appBar_ = nullptr;
    QToolButton *back_ = nullptr;
    QToolButton *refresh_ = nullptr;
    QStackedWidget *body_ = nullptr;
    IndeterminateProgressBar *progress_ = nullptr;
    QLabel *message_ = nullptr;
    RecordingListView *list_ = nullptr;
    SnackBar *snackBar_ = nullptr;
};
