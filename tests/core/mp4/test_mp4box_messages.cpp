/*
 * Checks how MP4Box's standard error is taken apart: one function reads a single piece as a
 * progress report, the others split a whole text into pieces and keep its message lines. The first
 * test fixes which pieces count as progress and what stage and percentage they give. The second
 * sends one mixed text, with colour sequences and carriage returns, through the splitting.
 */
#include "core/mp4/mp4box_messages.h"

#include <QTest>

using namespace sorvane;

class TestMp4BoxMessages : public QObject {
    Q_OBJECT

private slots:
    void progress_pieces_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("stage"); // empty: no progress piece
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << "ISO File Writing: |                    | (00/100)"
                               << "ISO File Writing" << 0;
        QTest::newRow("coloured, padded, done")
            << "\x1b[32m  Importing ISO File: |====================| (100/100)\x1b[0m  "
            << "Importing ISO File" << 100;
        // The stage runs to the last colon before the bar, and 07 is read as the number 7.
        QTest::newRow("stage with a colon") << "Import: AVC: |==  | (07/100)" << "Import: AVC" << 7;
        QTest::newRow("beyond 100") << "Writing: |====| (120/100)" << "" << 0;
        QTest::newRow("other bar characters") << "Writing: |##  | (10/100)" << "" << 0;
        QTest::newRow("message") << "Error: I/O Error" << "" << 0;
        QTest::newRow("blank clearing piece") << QString(56, QLatin1Char(' ')) << "" << 0;
    }

    void progress_pieces()
    {
        QFETCH(QString, piece);
        QFETCH(QString, stage);
        QFETCH(int, percent);
        const std::optional<ProgressPiece> parsed = parse_progress_piece(piece);
        if (stage.isEmpty()) {
            QVERIFY(!parsed);
        } else {
            QVERIFY(parsed);
            QCOMPARE(parsed->stage, stage);
            QCOMPARE(parsed->percent, percent);
        }
    }

    void message_lines()
    {
        // As MP4Box writes it: colour sequences glued to the next line,
        // pieces overwritten after carriage returns, a blank piece at the end.
        const QString standard_error = QStringLiteral(
            "\x1b[37m0.500 secs Interleaving\n\x1b[0m"
            "ISO File Writing: |                    | (02/100)\r"
            "ISO File Writing: |=                   | (06/100)\r\r\n"
            "\x1b[31m[Core] failure\n\x1b[0m\x1b[31m\n\tError: I/O Error\n\x1b[0m"
            "ISO File Writing: |====================| (100/100)\r          \r");
        QCOMPARE(mp4box_message_lines(standard_error),
                 QStringLiteral("0.500 secs Interleaving\n[Core] failure\n\tError: I/O Error\n"));
        // Three message lines, three progress pieces and the piece of ten spaces make seven. The
        // empty stretches around \r\r\n and the line holding nothing but colour sequences add
        // none.
        QCOMPARE(mp4box_output_pieces(standard_error).size(), 7);
        QCOMPARE(mp4box_message_lines(QString()), QString());
    }
};

QTEST_GUILESS_MAIN(TestMp4BoxMessages)
#include "test_mp4box_messages.moc"
