/*
 * Builds the tray icon and its menu, and keeps them in step with the playback state reported to
 * it. The icon is made late, by the first setTrayAvailable(true); until then
 * updateStatusPlayback() and setStreamTitle() only store their state in playing_ and tooltip_,
 * which build() reads. Menu clicks leave as signals: commandRequested() with the item's command,
 * or showWindowRequested(). A symbol name selects each playback image, from the icon theme or,
 * failing that, drawn from text.
 */
#include "host/status_controls.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

const QString kPrevious = QStringLiteral("backward.end.fill");
const QString kPlay = QStringLiteral("play.fill");
const QString kPause = QStringLiteral("pause.fill");
const QString kNext = QStringLiteral("forward.end.fill");

const QString kPlayLabel = QStringLiteral("播放 / Play");
const QString kPauseLabel = QStringLiteral("暂停 / Pause");
const QString kAppLabel = QStringLiteral("澄铃 / Quillon");
// A tooltip line longer than this is cut: some trays draw it on one line across the screen.
constexpr qsizetype kTooltipLineLimit = 96;

QString tooltipLine(const QString &text) {
    if (text.size() <= kTooltipLineLimit) {
        return text;
    }
    // Leaves room for the ellipsis: 97 units are cut to 95 plus one, so the line is 96 long, or 95
    // when the cut would fall inside a surrogate pair.
    qsizetype cut = kTooltipLineLimit - 1;
    // Never between the halves of a surrogate pair.
    if (text.at(cut).isLowSurrogate()) {
        --cut;
    }
    return text.left(cut) + QChar(0x2026);
}

// The freedesktop icon names of the symbols.
QString themeName(const QString &symbol) {
    static const QHash<QString, QString> names{
        {kPrevious, QStringLiteral("media-skip-backward")},
        {kPlay, QStringLiteral("media-playback-start")},
        {kPause, QStringLiteral("media-playback-pause")},
        {kNext, QStringLiteral("media-skip-forward")},
    };
    return names.value(symbol);
}

// The fallback title drawn as an icon, so that the menu's labels stay in one column.
QIcon textIcon(const QString &text) {
    const QFont font = QApplication::font("QMenu");
    const QFontMetrics metrics(font);
    const int side = metrics.height();
    const qreal ratio = qApp->devicePixelRatio();
    // Sized in device pixels: a height of 16 at ratio 2 makes 32 by 32. With the ratio set on the
    // pixmap, the painter still draws in 16 by 16 units.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(QApplication::palette("QMenu").color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, text);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

StatusControls::StatusControls(const QIcon &appIcon, bool trayAvailable, QObject *parent)
    : QObject(parent), appIcon_(appIcon), tooltip_(kAppLabel) {
    setTrayAvailable(trayAvailable);
}

bool StatusControls::isShown() const {
    return tray_ && tray_->isVisible();
}

void StatusControls::setTrayAvailable(bool available) {
    if (!available) {
        if (tray_) {
            // Hidden, not deleted: the icon and its menu are kept for when the tray returns, and
            // updates still reach them meanwhile.
            tray_->hide();
        }
        return;
    }
    // Made only once a tray is there: Qt picks the way its tray icons take at the first one.
    if (!tray_) {
        build();
    }
    tray_->show();
}

void StatusControls::build() {
    // Has no parent, because a menu needs a widget as parent and this class is a plain QObject;
    // the destructor deletes it.
    menu_ = new QMenu();
    menu_->setObjectName(QStringLiteral("statusMenu"));
    menu_->addAction(
        statusControl(kPrevious, QStringLiteral("previous"), QStringLiteral("上一台 / Previous")));
    statusPlayButton_ = statusControl(playing_ ? kPause : kPlay, QStringLiteral("toggle"),
                                      playing_ ? kPauseLabel : kPlayLabel);
    menu_->addAction(statusPlayButton_);
    menu_->addAction(statusControl(kNext, QStringLiteral("next"), QStringLiteral("下一台 / Next")));
    menu_->addSeparator();
    QAction *show = menu_->addAction(appIcon_, kAppLabel);
    show->setObjectName(QStringLiteral("showWindow"));
    connect(show, &QAction::triggered, this, &StatusControls::showWindowRequested);

    tray_ = new QSystemTrayIcon(appIcon_, this);
    tray_->setObjectName(QStringLiteral("statusItem"));
    tray_->setToolTip(tooltip_);
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as Context and MiddleClick, do not ask for the window.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    emit showWindowRequested();
                }
            });
}

StatusControls::~StatusControls() {
    // The tray icon leaves the tray before its menu goes.
    delete tray_;
    // The playback actions belong to this object, not to the menu, so they outlive it and go with
    // the QObject base.
    delete menu_;
}

QAction *StatusControls::statusControl(const QString &symbol, const QString &command,
                                       const QString &label) {
    auto *action = new QAction(this);
    action->setObjectName(command);
    setSymbol(action, symbol, label);
    // The command is fixed here while symbol and label may change later, so the middle item sends
    // toggle both as play and as pause.
    connect(action, &QAction::triggered, this, [this, command] { emit commandRequested(command); });
    return action;
}

void StatusControls::setSymbol(QAction *action, const QString &symbol, const QString &label) {
    const QIcon image = QIcon::fromTheme(themeName(symbol));
    action->setIcon(image.isNull() ? textIcon(fallbackTitle(symbol)) : image);
    action->setText(label);
    action->setToolTip(label);
    action->setProperty("symbol", symbol);
}

void StatusControls::updateStatusPlayback(bool playing) {
    playing_ = playing;
    if (!statusPlayButton_) {
        return;
    }
    setSymbol(statusPlayButton_, playing ? kPause : kPlay, playing ? kPauseLabel : kPlayLabel);
}

void StatusControls::setStreamTitle(const QString &station, const QString &title) {
    tooltip_ = tooltip(station, title);
    if (tray_) {
        tray_->setToolTip(tooltip_);
    }
}

QString StatusControls::tooltip(const QString &station, const QString &title) {
    // Without a title the station is dropped as well; with title Song and station Radio the
    // tooltip has three lines: the app's label, Song, Radio.
    if (title.isEmpty()) {
        return kAppLabel;
    }
    QString text = kAppLabel + QLatin1Char('\n') + tooltipLine(title);
    if (!station.isEmpty()) {
        text += QLatin1Char('\n') + tooltipLine(station);
    }
    return text;
}

QString StatusControls::fallbackTitle(const QString &symbol) {
    if (symbol == kPrevious) {
        // U+FE0E asks for the plain text form of the triangle instead of an emoji.
        return QStringLiteral("|\u25C0\uFE0E");
    }
    if (symbol == kPause) {
        return QStringLiteral("\u2161");
    }
    if (symbol == kNext) {
        return QStringLiteral("\u25B6\uFE0E|");
    }
    // Play, and also the answer for a symbol that is not known.
    return QStringLiteral("\u25B6\uFE0E");
}
