#pragma once

#include "ui/search/facet_option.h"
#include "ui/search/search_values.h"

#include <QDialog>
#include <QList>

class Clock;
class FacetDropdown;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioApi;
class TagFacet;

/// The modal dialog where the user sets the filters of a catalogue search: country, language,
/// tag (with the service's suggestions), keyword and sort order. Search accepts (also Enter),
/// Cancel, Esc and a click outside it reject; values() holds what was set, whichever way it
/// closed. Shown with show(): a barrier keeps the window beneath out of reach (ModalBarrier).
class SearchDialog : public QDialog {
    Q_OBJECT

public:
    /// Starts from `values`. The dropdowns offer only "Any" (and a current value) until
    /// setFacetOptions(). `api` and `clock` outlive the dialog; without a clock, the system's.
    SearchDialog(RadioApi &api, SearchValues values, QWidget *parent = nullptr,
                 Clock *clock = nullptr);
    ~SearchDialog() override;

    /// The country and language options, once both lists are there.
    void setFacetOptions(const QList<FacetOption> &countries, const QList<FacetOption> &languages);

    /// The working values.
    [[nodiscard]] const SearchValues &values() const { return values_; }

    [[nodiscard]] FacetDropdown *countryDropdown() const { return country_; }
    [[nodiscard]] FacetDropdown *languageDropdown() const { return language_; }
    [[nodiscard]] TagFacet *tagField() const { return tag_; }
    [[nodiscard]] QLineEdit *keywordField() const { return keyword_; }
    [[nodiscard]] QComboBox *sortDropdown() const { return sort_; }
    [[nodiscard]] QPushButton *searchButton() const { return search_; }
    [[nodiscard]] QPushButton *cancelButton() const { return cancel_; }

private:
    void build();

    SearchValues values_;
    Clock *clock_;
    FacetDropdown *country_ = nullptr;
    FacetDropdown *language_ = nullptr;
    TagFacet *tag_ = nullptr;
    QLineEdit *keyword_ = nullptr;
    QComboBox *sort_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *search_ = nullptr;
    RadioApi &api_;
};
