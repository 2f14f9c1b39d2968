#pragma once

#include <QWidget>

class QLabel;

/// Stands in for a tab page that is not built yet: its icon and one quiet line of text.
class PlaceholderPage : public QWidget {
    Q_OBJECT

public:
    PlaceholderPage(char16_t glyph, QWidget *parent = nullptr);

    void setText(const QString &text);

private:
    QLabel *text_;
};
