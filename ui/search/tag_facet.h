#pragma once

#include <QCoroTask>
#include <QLineEdit>
#include <QStringList>

#include <chrono>

class Clock;
class QCompleter;
class QStringListModel;
class RadioApi;

/// The search dialog's tag field: free text, with the tags the service suggests for what was
/// typed listed under it. Suggestions are asked 200 ms after the last edit; an answer for an
/// older text, a failed request or a malformed answer shows none.
class TagFacet : public QLineEdit {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSuggestionDelay{200};

    /// `api` and `clock` (whose timers delay the requests) outlive the field.
    TagFacet(RadioApi &api, Clock &clock, QWidget *parent = nullptr);

    /// The suggestions for the current text; empty until they have arrived.
    [[nodiscard]] QStringList suggestions() const;
    /// The list under the field.
    [[nodiscard]] QCompleter *completer() const { return completer_; }

signals:
    /// A suggestion was put into the field.
    void suggestionChosen(const QString &tag);
    /// New suggestions were shown (possibly none).
    void suggestionsChanged();

private:
    QCoro::Task<> suggest(QString text);
    void showSuggestions(const QStringList &tags);

    RadioApi &api_;
    Clock &clock_;
    QStringListModel *model_;
    QCompleter *completer_;
    /// Counts the edits, so an answer for an older text is dropped.
    int requests_ = 0;
};
