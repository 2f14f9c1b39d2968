/*
 * Builds the station search form and keeps values_ in step with it. Each field starts from values_
 * and writes its own part back as soon as the user changes it, so accepting the dialog has nothing
 * left to collect. The constructor sets locale, resources and style sheet first, then builds the
 * widgets, and finally fills the dropdowns with empty option lists. setFacetOptions can replace
 * those lists at a later time without losing the country and language already chosen.
 */
#include "ui/search/search_dialog.h"

#include "base/l10n/l10n.h"
#include "platform/clock.h"
#include "ui/search/facet_dropdown.h"
#include "ui/search/facet_options.h"
#include "ui/search/tag_facet.h"
#include "ui/widgets/modal_barrier.h"
#include "ui/widgets/radio_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 400;
constexpr int kPadding = 24;
constexpr int kFieldGap = 16;
constexpr int kCaptionGap = 6;
constexpr int kMaxColumnHeight = 520;

// The selectors match object names and the "role" property set in build(), so renaming either
// there silently drops the styling. "combobox-popup: 0" makes the popup a scrolling list, which is
// what lets the dropdowns' limit on visible items take effect.
const char *const kStyleSheet = R"css(
QLabel#search-dialog-title { color: #203440; font-size: 22px; }
QLabel[role="field-caption"] { color: #536D7B; font-size: 12px; }
QLabel[role="field-helper"] { color: #536D7B; font-size: 12px; }
QPushButton[role="text-button"] { min-height: 22px; }
QScrollArea#search-dialog-fields, QWidget#search-dialog-column { background: transparent; }
QPushButton#search-dialog-search {
    background: #4F93F6; color: #102C4A; border: 2px solid #4F93F6; border-radius: 18px;
    padding: 6px 20px; min-height: 22px; font-weight: 600;
}
/* A line edit keeps 2 px of its own inside its padding: the dropdowns' texts line up with it. */
QComboBox { combobox-popup: 0; padding-left: 10px; }
QComboBox:focus { padding-left: 9px; }
QComboBox::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; width: 28px; border: none;
}
QComboBox::down-arrow { image: url(:/search/arrow_drop_down.svg); width: 24px; height: 24px; }
QPushButton#search-dialog-search:hover { background: #4A89E5; border-color: #4A89E5; }
QPushButton#search-dialog-search:pressed { background: #4782DB; border-color: #4782DB; }
QPushButton#search-dialog-search:focus { border-color: #102C4A; }
)css";

// Plain text keeps any markup characters in a translation literal, and word wrap lets a long
// caption grow downwards inside the fixed-width column instead of being cut.
QLabel *caption(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("field-caption"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Fallback for dialogs made without a clock. It is created on first use and lives until the
// process ends, so a pointer to it stays valid for every dialog.
Clock &systemClock() {
    static Clock clock;
    return clock;
}

} // namespace

// A null clock selects the shared system clock. The dialog does not own a clock passed in but
// keeps a pointer to it, so that clock must outlive the dialog.
SearchDialog::SearchDialog(RadioApi &api, SearchValues values, QWidget *parent, Clock *clock)
    : QDialog(parent), values_(std::move(values)), clock_(clock ? clock : &systemClock()),
      api_(api) {
    setObjectName(QStringLiteral("search-dialog"));
    if (parent) {
        // A dialog is a window, and windows do not inherit their parent's locale, so it is copied.
        // This must come before the dropdowns are filled, since they choose the option names by
        // their locale at that moment.
        setLocale(parent->locale());
        new ModalBarrier(*this);
    }
    // The style sheet loads the dropdown arrow from these resources, so they are registered before
    // it is set.
    registerSearchResources();
    setStyleSheet(QString::fromUtf8(kStyleSheet));
    build();
    // Needs the dropdowns that build() creates. Even with no options yet, each shows Any plus an
    // entry made from its current value, so a preset country "DE" is visible before the real list
    // arrives.
    setFacetOptions({}, {});
}

SearchDialog::~SearchDialog() = default;

void SearchDialog::build() {
    const QString title =
        l10n::tr(this, QStringLiteral("搜索电台"), QStringLiteral("Search stations"));
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 8);
    layout->setSpacing(kFieldGap);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("search-dialog-title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("search-dialog-fields"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column grow taller with the dialog; its width stays at the fixed 400 pixels.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps Tab from stopping on the scroll area itself between the fields.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("search-dialog-column"));
    column->setFixedWidth(kColumnWidth);
    auto *fields = new QVBoxLayout(column);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(0);
    // Appends caption, field and optional helper text. The large gap goes in front of every field
    // but the first, so the column has no blank space at its top.
    const auto addField = [&](QLabel *label, QWidget *field, QLabel *helper = nullptr) {
        if (fields->count() > 0) {
            fields->addSpacing(kFieldGap);
        }
        fields->addWidget(label);
        fields->addSpacing(kCaptionGap);
        fields->addWidget(field);
        // The buddy link ties the caption to its field, which is how assistive tools find the
        // field's name.
        label->setBuddy(field);
        if (helper) {
            fields->addSpacing(4);
            fields->addWidget(helper);
        }
    };

    country_ = new FacetDropdown(QStringLiteral("country"), column);
    auto *countryLabel = caption(QStringLiteral("search-dialog-country-label"), column);
    countryLabel->setText(l10n::tr(this, QStringLiteral("国家/地区（ISO 代码 · 国家/地区名）"),
                                   QStringLiteral("Country/Region (ISO code · name)")));
    addField(countryLabel, country_);
    connect(country_, &FacetDropdown::valueChosen, this,
            [this](const QString &value) { values_.country = value; });

    language_ = new FacetDropdown(QStringLiteral("language"), column);
    auto *languageLabel = caption(QStringLiteral("search-dialog-language-label"), column);
    languageLabel->setText(l10n::tr(this, QStringLiteral("语言"), QStringLiteral("Language")));
    addField(languageLabel, language_);
    connect(language_, &FacetDropdown::valueChosen, this,
            [this](const QString &value) { values_.language = value; });

    tag_ = new TagFacet(api_, *clock_, column);
    tag_->setObjectName(QStringLiteral("search-dialog-tag"));
    tag_->setText(values_.tag);
    auto *tagLabel = caption(QStringLiteral("search-dialog-tag-label"), column);
    tagLabel->setText(l10n::tr(this, QStringLiteral("标签"), QStringLiteral("Tag")));
    auto *tagHint = caption(QStringLiteral("search-dialog-tag-hint"), column);
    // Replaces the role that caption() set. This has to happen before the label is first polished,
    // because a style sheet does not react by itself to a later property change.
    tagHint->setProperty("role", QStringLiteral("field-helper"));
    tagHint->setText(l10n::tr(this, QStringLiteral("留空不限，可输入筛选"),
                              QStringLiteral("Leave blank for any, or type to filter")));
    // The hint is a separate label, so its text is also attached to the field for screen readers.
    tag_->setAccessibleDescription(tagHint->text());
    addField(tagLabel, tag_, tagHint);
    // textEdited reports typing but not text set by code, so a picked suggestion needs the
    // connection below to reach values_.
    connect(tag_, &QLineEdit::textEdited, this,
            [this](const QString &text) { values_.tag = text; });
    connect(tag_, &TagFacet::suggestionChosen, this,
            [this](const QString &tag) { values_.tag = tag; });

    keyword_ = new QLineEdit(values_.keyword, column);
    keyword_->setObjectName(QStringLiteral("search-dialog-keyword"));
    auto *keywordLabel = caption(QStringLiteral("search-dialog-keyword-label"), column);
    keywordLabel->setText(l10n::tr(this, QStringLiteral("关键字"), QStringLiteral("Keyword")));
    addField(keywordLabel, keyword_);
    connect(keyword_, &QLineEdit::textEdited, this,
            [this](const QString &text) { values_.keyword = text; });

    sort_ = new QComboBox(column);
    sort_->setObjectName(QStringLiteral("search-dialog-sort"));
    sort_->addItem(l10n::tr(this, QStringLiteral("流行程度"), QStringLiteral("Popularity")),
                   QStringLiteral("clickcount_desc"));
    sort_->addItem(l10n::tr(this, QStringLiteral("名称正序"), QStringLiteral("Name ascending")),
                   QStringLiteral("name_asc"));
    sort_->addItem(l10n::tr(this, QStringLiteral("名称倒序"), QStringLiteral("Name descending")),
                   QStringLiteral("name_desc"));
    // findData gives -1 for a sort key that is not in the list; qMax turns that into 0, so
    // Popularity is shown rather than an empty box.
    sort_->setCurrentIndex(qMax(0, sort_->findData(values_.sort)));
    auto *sortLabel = caption(QStringLiteral("search-dialog-sort-label"), column);
    sortLabel->setText(l10n::tr(this, QStringLiteral("排序"), QStringLiteral("Sort")));
    addField(sortLabel, sort_);
    connect(sort_, &QComboBox::activated, this,
            [this] { values_.sort = sort_->currentData().toString(); });

    // Takes up spare height, so the fields stay together at the top when the dialog is enlarged.
    fields->addStretch();
    scroll->setWidget(column);
    // Measured after all fields are added, since the hint depends on them. A column of 430 pixels
    // gets a minimum of 430 and needs no scrolling at that size; one of 610 gets 520 and scrolls.
    scroll->setMinimumHeight(qMin(column->sizeHint().height(), kMaxColumnHeight));
    scroll->setMinimumWidth(kColumnWidth);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    cancel_ =
        new QPushButton(l10n::tr(this, QStringLiteral("取消"), QStringLiteral("Cancel")), this);
    cancel_->setObjectName(QStringLiteral("search-dialog-cancel"));
    cancel_->setProperty("role", QStringLiteral("text-button"));
    // Push buttons in a dialog are auto-default and would become the default button on gaining
    // focus; switching that off leaves the role to Search, which Enter in a text field triggers.
    cancel_->setAutoDefault(false);
    search_ =
        new QPushButton(l10n::tr(this, QStringLiteral("搜索"), QStringLiteral("Search")), this);
    search_->setObjectName(QStringLiteral("search-dialog-search"));
    search_->setDefault(true);
    for (QPushButton *button : {cancel_, search_}) {
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    // Both buttons only end the dialog with a result. values_ has followed the edits all along, so
    // it differs from the initial values even after Cancel.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(search_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);

    // Reading order; the first field has the focus when the dialog opens.
    QWidget::setTabOrder(country_, language_);
    // Each call places its second widget right after its first, so the calls must follow the chain
    // from front to back; a new field needs its link inserted at its place.
    QWidget::setTabOrder(language_, tag_);
    QWidget::setTabOrder(tag_, keyword_);
    QWidget::setTabOrder(keyword_, sort_);
    QWidget::setTabOrder(sort_, cancel_);
    QWidget::setTabOrder(cancel_, search_);
    country_->setFocus(Qt::OtherFocusReason);
}

// May be called repeatedly. The choices come from values_, not from the old entries, and
// setOptions emits nothing, so values_ stays unchanged even if a new list lacks the chosen value.
void SearchDialog::setFacetOptions(const QList<FacetOption> &countries,
                                   const QList<FacetOption> &languages) {
    country_->setOptions(countries, values_.country);
    language_->setOptions(languages, values_.language);
}
