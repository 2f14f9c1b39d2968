#pragma once

#include <QComboBox>

/// The interface-language drop-down: "system" first, then the ten languages under their own
/// names. The chosen entry is cut short with an ellipsis when the box is narrow; the list
/// opens wide enough for every entry.
class LanguageMenu : public QComboBox {
    Q_OBJECT

public:
    explicit LanguageMenu(QWidget *parent = nullptr);

    /// Shows `code` ("system" or a language code) without announcing a choice.
    void setLanguage(const QString &code);
    /// The label of the "system" entry, in the screen's language.
    void setSystemLabel(const QString &label);

    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    /// The user picked the entry of `code`.
    void languageChosen(const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showPopup() override;
};
