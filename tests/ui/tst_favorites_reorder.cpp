// The rules behind a reorder: where a dragged row lands, and which positions the controller gets
// when some favorites of the group are not shown.

#include "ui/favorites/favorite_grid_view.h"
#include "ui/favorites/favorite_list_view.h"
#include "ui/favorites/favorite_reorder.h"

#include <QFont>
#include <QFontMetrics>
#include <QTest>

using Positions = std::optional<std::pair<qsizetype, qsizetype>>;
// Lets QVariant hold the optional pair, which addColumn and QFETCH need to carry it through a data
// table. An empty optional stands for "no move".
Q_DECLARE_METATYPE(Positions)

class TestFavoritesReorder : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before dropIndex() and then calls that once per row. The column names and
    // types must match its QFETCH lines.
    void dropIndex_data() {
        QTest::addColumn<int>("centre");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("expected");
        // Must equal the row height of 72 that dropIndex() passes as a literal, or the expected
        // indexes no longer fit.
        constexpr int h = 72;
        QTest::newRow("own place") << h / 2 << 4 << 0;
        // The dragged row's centre picks the slot: 2 * 72 + 36 = 180, and 180 / 72 gives index 2.
        QTest::newRow("down past two rows") << 2 * h + h / 2 << 4 << 2;
        // The switch happens exactly on the row boundary: a centre of 71 still belongs to row 0,
        // 72 to row 1.
        QTest::newRow("not yet past the next") << h - 1 << 4 << 0;
        QTest::newRow("just past the next") << h << 4 << 1;
        QTest::newRow("above the list") << -30 << 4 << 0;
        // 40 * 72 would be index 40, so the result is clamped to the last of the four rows, 3. A
        // negative centre clamps to 0 in the same way.
        QTest::newRow("below the list") << 40 * h << 4 << 3;
        QTest::newRow("empty list") << 100 << 0 << 0;
    }

    void dropIndex() {
        QFETCH(int, centre);
        QFETCH(int, rows);
        QFETCH(int, expected);
        QCOMPARE(FavoriteListView::dropIndex(centre, 72, rows), expected);
    }

    // "from" and "to" index the shown list, while the expected pair indexes the whole group,
    // hidden entries included.
    void groupPositions_data() {
        QTest::addColumn<QStringList>("group");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<Positions>("expected");
        const QStringList abcd{"a", "b", "c", "d"};
        QTest::newRow("all shown, down") << abcd << abcd << 0 << 2 << Positions({0, 2});
        QTest::newRow("all shown, up") << abcd << abcd << 3 << 0 << Positions({3, 0});
        QTest::newRow("all shown, to the end") << abcd << abcd << 1 << 3 << Positions({1, 3});
        QTest::newRow("same place") << abcd << abcd << 2 << 2 << Positions();
        QTest::newRow("out of range") << abcd << abcd << 4 << 0 << Positions();
        QTest::newRow("negative") << abcd << abcd << -1 << 0 << Positions();
        // "x" has no known station: it keeps its place before "b".
        const QStringList withHidden{"a", "x", "b", "c"};
        const QStringList shown{"a", "b", "c"};
        // "b" is 1 in the shown list but 2 in the group, so the target becomes 2. Taking out "a"
        // and inserting it there gives x, b, a, c.
        QTest::newRow("hidden, down one") << withHidden << shown << 0 << 1 << Positions({0, 2});
        QTest::newRow("hidden, to the end") << withHidden << shown << 0 << 2 << Positions({0, 3});
        QTest::newRow("hidden, up to the top")
            << withHidden << shown << 2 << 0 << Positions({3, 0});
        QTest::newRow("hidden, up one") << withHidden << shown << 1 << 0 << Positions({2, 0});
        // The target is the place of the last shown entry, 1, not the end of the group, so "x"
        // stays last.
        QTest::newRow("hidden at the end, to the end")
            << QStringList{"a", "b", "x"} << QStringList{"a", "b"} << 0 << 1 << Positions({0, 1});
        QTest::newRow("shown station not in the group")
            << QStringList{"a", "b"} << QStringList{"a", "z"} << 1 << 0 << Positions();
    }

    void groupPositions() {
        QFETCH(QStringList, group);
        QFETCH(QStringList, shown);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(Positions, expected);
        QCOMPARE(groupReorderPositions(group, shown, from, to), expected);
    }

    void gridNameLines_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("elided");
        QTest::newRow("short") << QStringLiteral("Radio One") << 1 << false;
        QTest::newRow("two lines") << QStringLiteral("Radio Station With A Name") << 2 << false;
        QTest::newRow("cut on the second line")
            << QStringLiteral("The Very Long Station Name That Goes On And On Forever And Ever")
            << 2 << true;
        // There is no space to break at, so the word itself has to be split over both lines and
        // cut on the second.
        QTest::newRow("one long word") << QString(60, u'W') << 2 << true;
        QTest::newRow("empty") << QString() << 0 << false;
    }

    void gridNameLines() {
        QFETCH(QString, name);
        QFETCH(int, lines);
        QFETCH(bool, elided);
        QFont font;
        font.setPixelSize(14);
        // Measured with the same font as the names, so the expected line counts don't hang on a
        // fixed pixel width that another machine's font would upset.
        const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("Radio Station W"));
        const QStringList shown = FavoriteGridDelegate::nameLines(name, font, width);
        QCOMPARE(shown.size(), lines);
        for (const QString &line : shown) {
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= width, qPrintable(line));
        }
        // Only the last line may show the cut, as an ellipsis character (U+2026). The isEmpty()
        // check comes first because last() must not be called on an empty list.
        QCOMPARE(!shown.isEmpty() && shown.last().endsWith(QChar(0x2026)), elided);
    }

    void gridLogoFitsItsCell_data() {
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("logo");
        QTest::newRow("wide cell: at most 88") << 232 << 88;
        // -1 means no exact size is expected, since the room left beside the name depends on the
        // font. The geometry checks still apply.
        QTest::newRow("narrow cell: what is left") << 100 << -1;
    }

    void gridLogoFitsItsCell() {
        QFETCH(int, edge);
        QFETCH(int, logo);
        QFont font;
        const QRect cell(0, 0, edge, edge);
        const QRect rect = FavoriteGridDelegate::logoRect(cell, font);
        const QRect names = FavoriteGridDelegate::nameRect(cell, font);
        if (logo > 0) {
            QCOMPARE(rect.width(), logo);
        }
        QCOMPARE(rect.width(), rect.height());
        QVERIFY(cell.contains(rect));
        QVERIFY(cell.contains(names));
        // QRect::bottom() is the last row inside the rectangle, so a strict comparison means logo
        // and name share no pixel row.
        QVERIFY(names.top() > rect.bottom());
        QCOMPARE(rect.center().x(), cell.center().x());
    }
};

// Creates the application object that font metrics rely on, then runs the private slots.
QTEST_MAIN(TestFavoritesReorder)
#include "tst_favorites_reorder.moc"
