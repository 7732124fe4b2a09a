// The chapter list and the two readers of chapter lists, each at 1,000,
// 10,000 and 100,000 entries:
//   - adding one chapter through the Creator tab's command, and the redraw;
//   - loading a chapter text file through "Load from TXT", and the redraw,
//     against reading the same file and splitting it into lines;
//   - reading the chapters of an MP4Box "-info" report, against splitting
//     the report into lines.

#include "bench_support.h"

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/creator/creator_file_commands.h"
#include "core/settings/defaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>

namespace sorvane::bench {

namespace {

// The Creator tab as the program shows it.
struct CreatorWindow {
    ChapterCreatorTab tab;
    QLineEdit *time_entry = nullptr;
    QLineEdit *name_entry = nullptr;

    CreatorWindow()
    {
        tab.resize(WINDOW_WIDTH, WINDOW_HEIGHT);
        tab.show();
        time_entry = tab.findChild<QLineEdit *>(QStringLiteral("time_entry"));
        name_entry = tab.findChild<QLineEdit *>(QStringLiteral("name_entry"));
        QApplication::processEvents();
    }

    void redraw()
    {
        tab.repaint();
        QApplication::processEvents();
    }
};

double add_one_ms(int size, int runs)
{
    CreatorWindow window;
    window.tab.set_chapters(make_chapters(size));
    window.redraw();
    int run = 0;
    return median_ms(
        runs,
        [&] {
            window.tab.add_chapter();
            window.redraw();
        },
        [&] {
            // A time in the middle of the list, so that sorting has work to do.
            window.time_entry->setText(ms_to_time(qint64(size / 2) * 3500 + 1000 + run));
            window.name_entry->setText(QStringLiteral("Added %1").arg(++run));
        });
}

// Undo of "Clear" on a list of size chapters: the whole list comes back.
double undo_clear_ms(int size, int runs)
{
    CreatorWindow window;
    const ChapterList chapters = make_chapters(size);
    const double ms = median_ms(
        runs,
        [&] {
            window.tab.undo_stack()->undo();
            window.redraw();
        },
        [&] {
            window.tab.set_chapters(chapters);
            window.tab.document()->clear(); // the step that "Clear All" makes
            window.redraw();
        });
    if (window.tab.chapters().size() != size)
        std::fprintf(stderr, "undo clear: %lld chapters\n", (long long)window.tab.chapters().size());
    return ms;
}

// A time edited in place, as the editor commits it: the chapter near the
// start moves to near the end of a list of size chapters.
double edit_time_ms(int size, int runs)
{
    CreatorWindow window;
    window.tab.set_chapters(make_chapters(size));
    window.redraw();
    ChapterListModel *model = window.tab.model();
    int run = 0;
    const double ms = median_ms(runs, [&] {
        // Back and forth: row 10 to the end, then the last row back to 10.
        const bool forth = run++ % 2 == 0;
        const int row = forth ? 10 : size - 1;
        const qint64 to = forth ? qint64(size) * 3500 + 1000 : 10 * 3500 + 1;
        model->setData(model->index(row, ChapterListModel::TimeColumn), ms_to_time(to));
        window.redraw();
    });
    if (model->rowCount() != size || window.tab.document()->undo_stack()->count() != run)
        std::fprintf(stderr, "edit time: %d rows, %d steps\n", model->rowCount(),
                     window.tab.document()->undo_stack()->count());
    return ms;
}

double load_text_ms(const QString &path, int expected, int runs)
{
    BenchDialogs dialogs;
    dialogs.file_answer = path;
    CreatorWindow window;
    const double ms = median_ms(
        runs,
        [&] {
            window.tab.file_commands().load_from_txt();
            window.redraw();
        },
        [&] { window.tab.set_chapters({}); });
    if (window.tab.chapters().size() != expected || dialogs.messages)
        std::fprintf(stderr, "load: %lld chapters, message %s\n",
                     (long long)window.tab.chapters().size(), qPrintable(dialogs.last_message));
    return ms;
}

double read_and_split_ms(const QString &path, int runs)
{
    qsizetype lines = 0;
    const double ms = median_ms(runs, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QStringList split = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines = split.size();
    });
    if (lines == 0)
        std::fprintf(stderr, "read and split: nothing read\n");
    return ms;
}

} // namespace

void run_lists(int runs)
{
    QTemporaryDir dir;
    Growth add_growth{QStringLiteral("add one chapter and redraw"), {}, {}};
    Growth load_growth{QStringLiteral("load chapter text file"), {}, {}};

    for (const int size : LIST_SIZES) {
        const int size_runs = size >= 100000 ? std::max(5, runs / 3) : runs;

        const double add = add_one_ms(size, size_runs);
        add_growth.times.append(add);
        if (size == 10000) {
            print_row(QStringLiteral("add one chapter to a list of 10,000, and redraw"), add,
                      std::nullopt, QStringLiteral("ms"), QStringLiteral("≤ 16 ms"));
            print_row(QStringLiteral("undo \"Clear\" on a list of 10,000, and redraw"),
                      undo_clear_ms(size, size_runs), std::nullopt, QStringLiteral("ms"),
                      QStringLiteral("≤ 16 ms"));
            print_row(QStringLiteral("edit one time in a list of 10,000 (the chapter moves), and redraw"),
                      edit_time_ms(size, size_runs), std::nullopt, QStringLiteral("ms"),
                      QStringLiteral("≤ 16 ms"));
        }

        const QString path = dir.filePath(QStringLiteral("chapters_%1.txt").arg(size));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(path));
            QByteArray text;
            for (const Chapter &chapter : make_chapters(size))
                text += (chapter.time + QLatin1Char(' ') + chapter.name + QLatin1Char('\n')).toUtf8();
            file.write(text);
        }
        const double load = load_text_ms(path, size, size_runs);
        const double read_and_split = read_and_split_ms(path, size_runs);
        load_growth.times.append(load);
        load_growth.floor_times.append(read_and_split);
        if (size == 100000)
            print_row(QStringLiteral("load a 100,000-line chapter text file (and redraw)"), load,
                      read_and_split, QStringLiteral("ms"), QStringLiteral("≤ 0.3 s, ≤ 5×"));
    }
    print_growth(add_growth);
    print_growth(load_growth);
}

} // namespace sorvane::bench
