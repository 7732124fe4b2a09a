// The rows of a list change side by side: what stays, what is inserted,
// removed, retimed, renamed or moved, as a fix's preview shows them.

#include "core/chapters/list_changes.h"

#include <QTest>

using namespace sorvane;

namespace {

// "5 A" → a chapter named A at 0:05.
ChapterList list(const QStringList &items)
{
    ChapterList chapters;
    for (const QString &item : items) {
        const qsizetype space = item.indexOf(QLatin1Char(' '));
        const int seconds = item.left(space).toInt();
        chapters.append(Chapter{QStringLiteral("00:%1:%2.000")
                                    .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                                    .arg(seconds % 60, 2, 10, QLatin1Char('0')),
                                item.mid(space + 1)});
    }
    return chapters;
}

// "A>A" for a row that stays, "A>-: removed", "->I: inserted", "A>A: moved".
QStringList shown(const QList<ListChangeRow> &rows)
{
    QStringList lines;
    for (const ListChangeRow &row : rows) {
        QString line = (row.before ? row.before->name : QStringLiteral("-")) + QLatin1Char('>')
                       + (row.after ? row.after->name : QStringLiteral("-"));
        if (row.changed())
            line += QStringLiteral(": ") + describe_change(row);
        lines.append(line);
    }
    return lines;
}

} // namespace

class TestListChanges : public QObject {
    Q_OBJECT

private slots:
    void rows_side_by_side_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("unchanged") << QStringList{"0 A", "30 B"} << QStringList{"0 A", "30 B"}
                                   << QStringList{"A>A", "B>B"};
        // An insert moves nothing: the chapters after it keep their order.
        QTest::newRow("inserted first")
            << QStringList{"30 A", "60 B"} << QStringList{"0 Intro", "30 A", "60 B"}
            << QStringList{"->Intro: inserted", "A>A", "B>B"};
        // The merge of short chapters after an inserted Intro: the Intro and
        // the 5-s chapter go, each shown where it stood; the user's first
        // chapter takes 0:00.
        QTest::newRow("merged")
            << QStringList{"0 Intro", "5 A", "30 B", "35 C", "60 D"}
            << QStringList{"0 A", "35 C", "60 D"}
            << QStringList{"Intro>-: removed", "A>A: time 00:00:05.000 → 00:00:00.000",
                           "B>-: removed", "C>C", "D>D"};
        QTest::newRow("removed last") << QStringList{"0 A", "30 B", "90 C"}
                                      << QStringList{"0 A", "30 B"}
                                      << QStringList{"A>A", "B>B", "C>-: removed"};
        // Sorting marks only the chapter that left its place.
        QTest::newRow("sorted") << QStringList{"30 B", "0 A", "60 C"}
                                << QStringList{"0 A", "30 B", "60 C"}
                                << QStringList{"A>A: moved", "B>B", "C>C"};
        QTest::newRow("renamed at its time") << QStringList{"0 A", "30 B"}
                                             << QStringList{"0 A", "30 Bee"}
                                             << QStringList{"A>A", "B>Bee: renamed"};
        // Chapters of one name are told apart by their times.
        QTest::newRow("same names") << QStringList{"0 Part", "10 Part", "20 Part"}
                                    << QStringList{"0 Part", "20 Part"}
                                    << QStringList{"Part>Part", "Part>-: removed", "Part>Part"};
        QTest::newRow("emptied") << QStringList{"0 A"} << QStringList{}
                                 << QStringList{"A>-: removed"};
    }

    void rows_side_by_side()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, rows);
        QCOMPARE(shown(list_changes(list(before), list(after))), rows);
    }

    // A field beyond time and name changed is a change of that row.
    void fields_count_as_a_change()
    {
        const ChapterList before = list({"0 A"});
        ChapterList after = before;
        after[0].url = QStringLiteral("https://example.org");
        const QList<ListChangeRow> rows = list_changes(before, after);
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].changed());
        QCOMPARE(describe_change(rows[0]), QStringLiteral("fields changed"));
    }
};

QTEST_MAIN(TestListChanges)
#include "test_list_changes.moc"
