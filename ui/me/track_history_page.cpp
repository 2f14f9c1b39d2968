/*
 * Shows the controller's track history as a scrolling column of cards under a bar with a back
 * button. The constructor builds the lasting frame once; rebuild() then sets the texts that depend
 * on the language and makes a new row for each entry. It runs at construction, when the history or
 * the locale changes, and when the controller's changed signal finds the title in another
 * language. Rows keep copies of what they show, so the history is read only during a rebuild. The
 * back button pops the page from its PageStack, or closes it when there is no stack.
 */
#include "ui/me/track_history_page.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/page_stack.h"
#include "ui/widgets/radio_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char16_t kArrowBack = 0xe5c4;
constexpr char16_t kContentCopy = 0xe14d;
constexpr char16_t kCheck = 0xe5ca;
constexpr int kBarHeight = 64;
constexpr int kColumnWidth = 640;
constexpr int kCopiedMs = 1500;

// The selectors match object names and the "role" property, so names and roles set in the code
// below must change together with these rules.
const char *const kPageRules = R"css(
TrackHistoryPage { background: #F3FAFF; }
QWidget#track-history-app-bar { background: #FFFFFF; }
QLabel#track-history-title { color: #4F93F6; font-size: 22px; }
QScrollArea#track-history-scroll, QWidget#track-history-list { background: transparent;
  border: none; }
QFrame[role="track-entry"] { background: #FFFFFF; border-radius: 12px; }
QLabel[role="track-entry-title"] { color: #203440; font-size: 16px; }
QLabel[role="track-entry-detail"] { color: #536D7B; font-size: 13px; }
QLabel#track-history-empty { color: #536D7B; font-size: 15px; }
)css";

QToolButton *iconButton(char16_t glyph, const QString &objectName, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("icon-button"));
    button->setIcon(MaterialIcons::icon(glyph, QColor(RadioTheme::kAppBarForeground)));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    // A QToolButton takes focus by Tab alone unless told otherwise; this lets a click focus it as
    // well.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

TrackHistoryPage::TrackHistoryPage(RadioController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("track-history-page"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromUtf8(kPageRules));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("track-history-app-bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(kBarHeight);
    back_ = iconButton(kArrowBack, QStringLiteral("track-history-back"), bar);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("track-history-title"));
    title_->setTextFormat(Qt::PlainText);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 16, 0);
    barLayout->setSpacing(8);
    barLayout->addWidget(back_);
    barLayout->addWidget(title_, 1);

    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("track-history-list"));
    // One column at most kColumnWidth wide, centred on a wide window.
    auto *column = new QWidget(list_);
    column->setMaximumWidth(kColumnWidth);
    auto *centre = new QHBoxLayout(list_);
    centre->setContentsMargins(16, 16, 16, 16);
    centre->setSpacing(0);
    // The column has the only stretch factor, so it grows first, and the side stretches share what
    // is left once it reaches its maximum. A list 1000 wide has 968 inside its margins: the column
    // takes 640 and 164 stays free on each side.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    auto *rowsColumn = new QVBoxLayout(column);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(8);
    empty_ = new QLabel(column);
    empty_->setObjectName(QStringLiteral("track-history-empty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    rowsColumn->addWidget(empty_);
    // The rows have a layout of their own so that rebuild() can empty it without touching the
    // empty-list label or the stretch at the bottom.
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    rowsColumn->addLayout(rows_);
    // Keeps a short list at the top instead of spreading its rows over the height.
    rowsColumn->addStretch(1);
    rowParent_ = column;

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("track-history-scroll"));
    // Lets the list follow the viewport's width; the centring and the word wrap both depend on it.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(list_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll_, 1);

    connect(back_, &QToolButton::clicked, this, &TrackHistoryPage::closePage);
    connect(&controller_, &RadioController::trackHistoryChanged, this, &TrackHistoryPage::rebuild);
    // The language may change while the page is open.
    connect(&controller_, &RadioController::changed, this, [this] {
        // The shown title tells which language the page was last built in. While it still matches,
        // the rows are left alone, which keeps a text selection and the tick on a copy button.
        if (title_->text() !=
            l10n::tr(this, QStringLiteral("歌曲记录"), QStringLiteral("Track history"))) {
            rebuild();
        }
    });
    // Called once all the widgets it fills exist; it uses title_, scroll_, back_, empty_ and rows_
    // without null checks.
    rebuild();
    // The list takes the focus when the page opens: arrows scroll it, Tab reaches the rows.
    setFocusProxy(scroll_);
}

// The day is compared in local time, so an entry from today shows the time alone and an older one
// the date as well. With a 24-hour short format, a station "Radio A" at 14:05 today gives "Radio A
// · 14:05". Without a station name the separator is dropped too.
QString TrackHistoryPage::detailLine(const TrackHistoryEntry &entry) const {
    const QDateTime at = entry.at.toLocalTime();
    const bool today = at.date() == QDate::currentDate();
    const QString when = today ? locale().toString(at.time(), QLocale::ShortFormat)
                               : locale().toString(at, QLocale::ShortFormat);
    return entry.station.isEmpty() ? when : entry.station + QStringLiteral(" · ") + when;
}

// `index` goes only into the object name, so the name tells the row's position in the current list
// and not a lasting identity of the entry.
QWidget *TrackHistoryPage::entryRow(const TrackHistoryEntry &entry, int index) {
    auto *row = new QFrame(rowParent_);
    row->setObjectName(QStringLiteral("track-entry-%1").arg(index));
    row->setProperty("role", QStringLiteral("track-entry"));
    row->setAttribute(Qt::WA_StyledBackground);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto *title = new QLabel(entry.title, row);
    title->setProperty("role", QStringLiteral("track-entry-title"));
    // Shows any markup characters in a title as they are, where the label's default would try to
    // detect rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *detail = new QLabel(detailLine(entry), row);
    detail->setProperty("role", QStringLiteral("track-entry-detail"));
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(detail);

    const QString copyText =
        l10n::tr(this, QStringLiteral("复制歌名"), QStringLiteral("Copy title"));
    auto *copy = iconButton(kContentCopy, QStringLiteral("track-entry-copy"), row);
    copy->setToolTip(copyText);
    copy->setAccessibleName(copyText);
    // The title is captured by value: `entry` is a reference into the history and may be gone by
    // the time the button is clicked.
    connect(copy, &QToolButton::clicked, this, [this, copy, text = entry.title, copyText] {
        QApplication::clipboard()->setText(text);
        // The button says it worked for a moment, where the listener looks.
        const QString copied = l10n::tr(this, QStringLiteral("已复制"), QStringLiteral("Copied"));
        copy->setIcon(MaterialIcons::icon(kCheck, QColor(RadioTheme::kAppBarForeground)));
        copy->setToolTip(copied);
        copy->setAccessibleName(copied);
        // The button is the timer's context object, so the callback is dropped if rebuild()
        // deletes the button within the 1500 ms.
        QTimer::singleShot(kCopiedMs, copy, [copy, copyText] {
            copy->setIcon(MaterialIcons::icon(kContentCopy, QColor(RadioTheme::kAppBarForeground)));
            copy->setToolTip(copyText);
            copy->setAccessibleName(copyText);
        });
    });

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 8, 10);
    layout->setSpacing(8);
    layout->addLayout(texts, 1);
    layout->addWidget(copy, 0, Qt::AlignVCenter);
    return row;
}

// Replaces all the rows instead of patching them, so order, language and dates come from one pass
// over the history.
void TrackHistoryPage::rebuild() {
    title_->setText(l10n::tr(this, QStringLiteral("歌曲记录"), QStringLiteral("Track history")));
    scroll_->setAccessibleName(title_->text());
    // Chinese has its text here; other languages use Qt's own translation of the file dialog's
    // "Back", which stays "Back" when no loaded translation has it.
    back_->setToolTip(locale().language() == QLocale::Chinese
                          ? QStringLiteral("返回")
                          : QCoreApplication::translate("QFileDialog", "Back"));
    back_->setAccessibleName(back_->toolTip());
    empty_->setText(
        l10n::tr(this, QStringLiteral("还没有歌曲记录。电台在音频流中播报歌名时，会记在这里。"),
                 QStringLiteral("No songs yet. When a station names the song it "
                                "plays, it is listed here.")));

    // takeAt() hands over the layout item, and deleting an item does not delete the widget it
    // holds, so both are deleted. The loop ends when takeAt() returns null on the empty layout.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto &history = controller_.titles().history();
    empty_->setVisible(history.isEmpty());
    for (int i = 0; i < history.size(); ++i) {
        rows_->addWidget(entryRow(history.at(i), i));
    }
}

void TrackHistoryPage::changeEvent(QEvent *event) {
    // detailLine() formats dates with the widget's locale, so the rows must be made anew even
    // where the translated title would stay the same.
    if (event->type() == QEvent::LocaleChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}

void TrackHistoryPage::closePage() {
    PageStack *stack = PageStack::of(this);
    // Pops only while this page is on top, so closing it cannot remove another page that lies
    // above it. In a stack but not on top, the call does nothing.
    if (stack && stack->top() == this) {
        stack->pop();
    } else if (!stack) {
        close();
    }
}
