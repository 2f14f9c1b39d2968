/*
 * Lets the user pick a time of day in a small form with one large centred text field and Cancel
 * and OK buttons. The field holds the time being edited, and its signal switches OK on or off as
 * the text changes. A caller awaits pick(), which makes the dialog, waits for its outcome, reads
 * the field and has the dialog deleted. The result is empty on cancel, and also when the dialog is
 * destroyed before it is answered.
 */
#include "ui/alarms/time_picker_dialog.h"

#include "base/l10n/l10n.h"
#include "ui/alarms/time_field.h"
#include "ui/widgets/dialog_outcome.h"
#include "ui/widgets/form_style.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kTimePixels = 32;
constexpr int kColumnWidth = 232;

const char *const kStyleSheet = R"css(
QLineEdit#time-picker-field { padding: 8px 12px; }
QLineEdit#time-picker-field:focus { padding: 7px 11px; }
)css";

} // namespace

TimePickerDialog::TimePickerDialog(QTime time, const QString &title, QWidget *parent)
    : FormDialog(QStringLiteral("time-picker-dialog"), kColumnWidth, parent),
      editor_(new TimeField(time, this)),
      cancel_(addTextAction(QStringLiteral("dialog-cancel"),
                            l10n::tr(this, QStringLiteral("取消"), QStringLiteral("Cancel")))),
      accept_(addFilledAction(QStringLiteral("dialog-accept"),
                              l10n::tr(this, QStringLiteral("确定"), QStringLiteral("OK")))) {
    // A window of its own: it reads the time on the clock of the screen it was opened from.
    if (parent) {
        // The field was already made in the initializer list. It still follows this locale,
        // because setLocale() passes it on to children that have none of their own.
        setLocale(parent->locale());
    }
    FormStyle::install(this, QLatin1String(kStyleSheet));
    setTitle(title);
    editor_->setObjectName(QStringLiteral("time-picker-field"));
    QFont large = editor_->font();
    large.setPixelSize(kTimePixels);
    editor_->setFont(large);
    editor_->setAlignment(Qt::AlignCenter);
    editor_->setAccessibleName(title);
    body()->addWidget(editor_);
    connect(editor_, &TimeField::timeEdited, this,
            [this] { accept_->setEnabled(editor_->hasTime()); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(editor_, cancel_);
    setTabOrder(cancel_, accept_);
    editor_->setFocus(Qt::OtherFocusReason);
}

QTime TimePickerDialog::time() const {
    return editor_->time();
}

QCoro::Task<std::optional<QTime>> TimePickerDialog::pick(QWidget *parent, QTime time,
                                                         QString title) {
    // The parent can delete the dialog during the wait below, which sets this pointer to null.
    QPointer<TimePickerDialog> dialog = new TimePickerDialog(time, title, parent);
    const int result = co_await DialogOutcome::show(dialog);
    if (!dialog) {
        co_return std::nullopt;
    }
    // Read while the dialog is known to exist, then returned only if the result is Accepted.
    const QTime picked = dialog->time();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return picked;
}
