#pragma once

#include <QPointer>
#include <QStackedWidget>

/// The app's pages: the home screen at the bottom and the pages pushed over it (the account
/// page, the recordings page), as a desktop app's back-navigable views. Only the top page is
/// shown; Alt+Left and the Back mouse button go back one page.
class PageStack : public QStackedWidget {
    Q_OBJECT

public:
    explicit PageStack(QWidget *parent = nullptr);

    /// Shows `page` over the current one and takes it over. The widget that had the focus gets
    /// it back when the page is popped.
    void push(QWidget *page);
    /// Closes the top page (never the bottom one) and deletes it later.
    void pop();
    /// The page shown.
    [[nodiscard]] QWidget *top() const;
    /// The pages over the bottom one.
    [[nodiscard]] int depth() const;

    /// The stack that `widget` is shown in, or nullptr.
    [[nodiscard]] static PageStack *of(const QWidget *widget);

signals:
    /// A page was pushed or popped.
    void pagesChanged();

protected:
    bool event(QEvent *event) override;

private:
    /// Per pushed page, the focus to give back when it goes.
    QList<QPointer<QWidget>> returnFocus_;
};
