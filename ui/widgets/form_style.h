#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/// The look of the account and settings screens: filled, outlined and text buttons, labelled
/// fields with supporting and error texts, dialog titles. install() puts the rules on a screen's
/// top widget; the factories give each control its role.
class FormStyle {
public:
    /// Puts the rules on `screen` (a page or a dialog), followed by the screen's own
    /// `extraRules`; its children follow them.
    static void install(QWidget *screen, const QString &extraRules = {});

    /// The main action: filled in the primary colour, or in the error colour with `danger`.
    [[nodiscard]] static QPushButton *filledButton(const QString &objectName, QWidget *parent,
                                                   bool danger = false);
    /// Gives an existing button the look of filledButton().
    static void makeFilled(QPushButton *button, bool danger = false);
    /// Gives an existing button the look of textButton().
    static void makeText(QPushButton *button);
    /// A secondary action drawn as its text alone.
    [[nodiscard]] static QPushButton *textButton(const QString &objectName, QWidget *parent);
    /// A destructive action drawn with an outline in the error colour.
    [[nodiscard]] static QPushButton *outlinedDangerButton(const QString &objectName,
                                                           QWidget *parent);
    /// The title at the top of a dialog or a card; `danger` draws it in the error colour.
    [[nodiscard]] static QLabel *title(QWidget *parent, bool danger = false);
    /// Body text that wraps.
    [[nodiscard]] static QLabel *bodyText(QWidget *parent);
    /// The label above a field; the field becomes its buddy.
    [[nodiscard]] static QLabel *fieldLabel(QLineEdit *field, QWidget *parent);
    /// Small text under a field.
    [[nodiscard]] static QLabel *supportingText(QWidget *parent);
    /// The error line in the error colour; hidden while empty.
    [[nodiscard]] static QLabel *errorText(const QString &objectName, QWidget *parent);
    /// Shows `text` in `label` or hides it when there is none; a field in error gets the error
    /// outline.
    static void setError(QLabel *label, const QString &text, QLineEdit *field = nullptr);
    /// A text field that hides what is typed behind "•".
    static void makeSecret(QLineEdit *field);
};
