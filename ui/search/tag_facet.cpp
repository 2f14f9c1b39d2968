/*
 * Turns edits of a line edit into delayed tag requests and lists the answers in a completer popup.
 * Each edit starts its own detached suggest() coroutine, which waits, asks the API, parses the
 * answer and hands the tags to showSuggestions(). The coroutines share the edit counter, so only
 * the one belonging to the latest edit gets to show its result. Because the field can be destroyed
 * during either wait, its members are read again only after a guard check.
 */
#include "ui/search/tag_facet.h"

#include "core/api/radio_api.h"
#include "platform/clock.h"
#include "platform/detached_task.h"
#include "ui/search/tag_suggestions.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoroTimer>
#include <QPointer>
#include <QStringListModel>
#include <QTimer>

namespace {

constexpr int kVisibleSuggestions = 6;

RadioApi::Query suggestionQuery(const QString &text) {
    return {{QStringLiteral("kind"), QStringLiteral("tag")},
            {QStringLiteral("q"), text.trimmed()},
            {QStringLiteral("limit"), QString::number(kMaxTagSuggestions)}};
}

} // namespace

TagFacet::TagFacet(RadioApi &api, Clock &clock, QWidget *parent)
    : QLineEdit(parent), api_(api), clock_(clock), model_(new QStringListModel(this)),
      completer_(new QCompleter(model_, this)) {
    // The service has chosen and ordered the suggestions; the list shows them as they are.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setMaxVisibleItems(kVisibleSuggestions);
    completer_->setWidget(this);
    completer_->popup()->setObjectName(QStringLiteral("search-dialog-tag-suggestions"));
    // setText() emits textChanged but not textEdited, so putting a chosen tag into the field
    // starts no new request.
    connect(completer_, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &tag) {
                setText(tag);
                emit suggestionChosen(tag);
            });
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString &text) { runDetached(this, suggest(text)); });
}

QStringList TagFacet::suggestions() const {
    return model_->stringList();
}

QCoro::Task<> TagFacet::suggest(QString text) {
    // Typing "ja" and then "jaz" within the delay gives requests 1 and 2; when 1 wakes it finds
    // requests_ at 2 and ends without calling the API.
    const int request = ++requests_;
    const QPointer guard(this);
    // The API client outlives the field; the field may be gone when a wait ends.
    RadioApi *api = &api_;
    {
        QTimer delay;
        delay.setObjectName(QStringLiteral("tagSuggestionDelay"));
        delay.setSingleShot(true);
        clock_.start(delay, kSuggestionDelay);
        co_await delay;
    }
    // The guard has to be tested first, since requests_ belongs to the field and can't be read
    // once that is gone.
    if (!guard || request != requests_) {
        co_return;
    }
    QStringList tags;
    try {
        QCoro::Task<nlohmann::ordered_json> asked = api->call(
            QStringLiteral("GET"), QStringLiteral("facets"), std::nullopt, suggestionQuery(text));
        const nlohmann::ordered_json answer = co_await std::move(asked);
        tags = tagSuggestions(answer);
    } catch (...) {
        // Suggestions are a convenience: a failure shows none and tells nobody.
        tags.clear();
    }
    // Checked again because an edit or the field's destruction may also have come while the
    // request was running, even when it failed.
    if (!guard || request != requests_) {
        co_return;
    }
    showSuggestions(tags);
}

void TagFacet::showSuggestions(const QStringList &tags) {
    model_->setStringList(tags);
    // The field may have lost focus while the answer was on its way; popping up a list then would
    // disturb whatever the user moved on to.
    if (tags.isEmpty() || !hasFocus()) {
        completer_->popup()->hide();
    } else {
        completer_->complete();
    }
    emit suggestionsChanged();
}
