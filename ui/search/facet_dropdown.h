#pragma once

#include "ui/search/facet_option.h"

#include <QComboBox>
#include <QList>
#include <QString>

#include <utility>

/// The dropdown of one facet kind ("country" or "language"): "Any" first, then one entry per
/// option, each shown as one line of two parts (the code or English name, then the name in
/// the dialog's language). Named kind + "-filter-dropdown".
class FacetDropdown : public QComboBox {
    Q_OBJECT

public:
    enum Role { ValueRole = Qt::UserRole, LeadingRole, TrailingRole };

    FacetDropdown(QString kind, QWidget *parent = nullptr);

    /// Rebuilds the entries and shows the one of `current`. A current value that no option
    /// has comes first after "Any", made up from the value itself, so it still shows.
    void setOptions(const QList<FacetOption> &options, const QString &current);
    /// The chosen entry's value; "" for Any.
    [[nodiscard]] QString value() const;
    [[nodiscard]] const QString &kind() const { return kind_; }

    /// The leading and trailing parts of an option's line for `kind`, in `locale`.
    [[nodiscard]] static std::pair<QString, QString>
    optionLabel(const QString &kind, const FacetOption &option, const QLocale &locale);

signals:
    /// The user chose an entry; `value` is "" for Any.
    void valueChosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString kind_;
};
