#pragma once

// What the benchmarks share: medians, the table rows they print, scripted
// answers for the program's dialogs, and waiting on the event loop.

#include "core/chapters/chapter.h"
#include "gui/creator/import_preview_dialog.h"
#include "gui/widgets/dialogs.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace sorvane::bench {

double median(QList<double> values);

// Milliseconds that one call of work takes, the median of runs calls.
// prepare runs before each call and is not timed.
double median_ms(int runs, const std::function<void()> &work,
                 const std::function<void()> &prepare = {});

// Prints one row of the results table:
// | what | median | floor | ratio | goal |
// with both figures in unit; a floor of nothing prints "–".
void print_row(const QString &what, double value, std::optional<double> floor,
               const QString &unit, const QString &goal);
// A row whose figures are text already.
void print_text_row(const QStringList &cells);

QString format_figure(double value, const QString &unit);

// Lets the event loop run until done() is true or timeout_ms pass; whether
// done() became true.
bool wait_until(const std::function<bool()> &done, int timeout_ms);

// The status line of a tab.
QLabel *status_line_of(QWidget *tab);

// Dialog answers for the benchmarks: every file dialog answers the next
// scripted path, every question the scripted answer; messages are counted.
class BenchDialogs final : public Dialogs {
public:
    BenchDialogs() { set_dialogs(this); }
    ~BenchDialogs() override { set_dialogs(nullptr); }

    QString file_answer;
    QStringList files_answer;
    int choice_answer = 0;
    bool yes_no_answer = true;
    YesNoCancel yes_no_cancel_answer = YesNoCancel::Yes;
    int messages = 0;
    QString last_message;

    void show_error(QWidget *, const QString &, const QString &text) override { note(text); }
    void show_error_details(QWidget *, const QString &, const QString &text,
                            const QString &) override { note(text); }
    void show_warning(QWidget *, const QString &, const QString &text) override { note(text); }
    void show_info(QWidget *, const QString &, const QString &text) override { note(text); }
    bool ask_yes_no(QWidget *, const QString &, const QString &) override { return yes_no_answer; }
    YesNoCancel ask_yes_no_cancel(QWidget *, const QString &, const QString &) override
    {
        return yes_no_cancel_answer;
    }
    SaveDiscardCancel ask_save_discard_cancel(QWidget *, const QString &, const QString &) override
    {
        return SaveDiscardCancel::Discard;
    }
    int choose(QWidget *, const QString &, const QString &, const QStringList &) override
    {
        return choice_answer;
    }
    QString open_file(QWidget *, const QString &, const QList<FileFilter> &) override
    {
        return file_answer;
    }
    QStringList open_files(QWidget *, const QString &, const QList<FileFilter> &) override
    {
        return files_answer;
    }
    QString choose_folder(QWidget *, const QString &) override { return file_answer; }
    QString save_file(QWidget *, const QString &, const QString &, const QString &,
                      const QString &, const QList<FileFilter> &, QString *) override
    {
        return file_answer;
    }
    // The import preview: OK, with the reading it shows.
    bool preview_import(QWidget *, ChapterFileRead &read) override
    {
        read = preview_reading(read);
        return true;
    }

private:
    void note(const QString &text)
    {
        ++messages;
        last_message = text;
    }
};

// --- Growth with the size of a chapter list ---

// The list sizes each growth is measured at: 1,000, 10,000 and 100,000.
extern const QList<int> LIST_SIZES;

// "1k", "10k", "100k".
QString size_name(int size);

// Chapters 3.5 s apart, in time order, named "Chapter {n} of the film".
ChapterList make_chapters(int count);

// How the cost of one piece of work grows with the list's size.
struct Growth {
    QString what;
    QList<double> times;        // one per size of LIST_SIZES
    QList<double> floor_times;  // the floor's, one per size, when there is one
};

// A row "how cost grows: {what}" with the figures, each step against the
// one before, and whether the growth is at most linear (against the floor's
// own growth where there is one).
void print_growth(const Growth &growth);

// The benchmarks, each printing its rows.
void run_startup(int runs);
void run_lists(int runs);
void run_get_time(int runs);
void run_formats(int runs);
// The media preview against mpv (opening, seeking); its files in work_dir.
void run_preview(int runs, const QString &work_dir);
// mp4box: the program to run; empty when there is none.
void run_mp4box(int runs, const QString &work_dir, const QString &mp4box);
// The job queue on 20 files against the same MP4Box commands run bare.
void run_jobs(int runs, const QString &work_dir, const QString &mp4box);
// The media analysis against ffmpeg's silencedetect and scene select.
void run_analysis(int runs, const QString &work_dir);
// The chapter timeline painted with 1,000 marks.
void run_timeline(int runs);

} // namespace sorvane::bench
