/*
 * Turns repeated timings into the rows of the Markdown table and helps the benchmarks drive the Qt
 * interface. Times are gathered into a list and reduced to their median; figures become text with
 * a unit, and every row leaves through one printing function. The waiting helper runs the event
 * loop itself, so it needs a running application object. The growth report pairs its times by
 * index with the shared list of sizes.
 */
#include "bench_support.h"

#include "core/chapters/chapter_time.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace sorvane::bench {

// Takes its list by value, so sorting leaves the caller's order alone. An even count averages the
// two middle values: of four, those at 1 and 2.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double median_ms(int runs, const std::function<void()> &work, const std::function<void()> &prepare)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        // Runs before the timer starts, so its cost stays out of the figure.
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

QString format_figure(double value, const QString &unit)
{
    if (unit == QLatin1String("ms") && value >= 1000)
        return QStringLiteral("%1 s").arg(value / 1000, 0, 'f', 2);
    // Keeps about three significant digits: 123.4 gives 123, 12.34 gives 12.3, 0.1234 gives 0.123.
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(unit);
}

void print_text_row(const QStringList &cells)
{
    std::printf("| %s |\n", qPrintable(cells.join(QStringLiteral(" | "))));
    std::fflush(stdout);
}

void print_row(const QString &what, double value, std::optional<double> floor,
               const QString &unit, const QString &goal)
{
    QString floor_text = QStringLiteral("–");
    QString ratio_text = QStringLiteral("–");
    if (floor) {
        floor_text = format_figure(*floor, unit);
        // A floor of zero is still shown, but its ratio stays a dash instead of dividing by zero.
        if (*floor > 0)
            ratio_text = QStringLiteral("%1×").arg(value / *floor, 0, 'f', 2);
    }
    print_text_row({what, format_figure(value, unit), floor_text, ratio_text, goal});
}

bool wait_until(const std::function<bool()> &done, int timeout_ms)
{
    // Sleeps between events: a busy wait would take a core from what is
    // measured (MP4Box, the loopback page) on a machine with few of them.
    QDeadlineTimer deadline(timeout_ms);
    // Without this timer a quiet event loop would sleep on past the deadline, as WaitForMoreEvents
    // returns only once something arrives.
    QTimer wake_at_deadline;
    wake_at_deadline.setSingleShot(true);
    wake_at_deadline.start(timeout_ms);
    // The condition is tested before the deadline, so one met during the last sleep still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QLabel *status_line_of(QWidget *tab)
{
    return tab->findChild<QLabel *>(QStringLiteral("status_line"));
}

// Each size must be ten times the one before: print_growth() judges its steps on that.
const QList<int> LIST_SIZES{1000, 10000, 100000};

QString size_name(int size)
{
    return size >= 1000 ? QStringLiteral("%1k").arg(size / 1000) : QString::number(size);
}

ChapterList make_chapters(int count)
{
    ChapterList chapters;
    chapters.reserve(count);
    for (int i = 0; i < count; ++i)
        chapters.append({ms_to_time(qint64(i) * 3500), QStringLiteral("Chapter %1 of the film").arg(i + 1)});
    return chapters;
}

namespace {

// "×a, ×b": each figure against the one before.
QStringList steps_of(const QList<double> &times)
{
    QStringList steps;
    for (qsizetype i = 1; i < times.size(); ++i)
        steps.append(QStringLiteral("×%1").arg(times[i] / times[i - 1], 0, 'f', 1));
    return steps;
}

} // namespace

// Neither list may be longer than LIST_SIZES, and floor times, when given, must cover every index
// of the times.
void print_growth(const Growth &growth)
{
    QStringList figures;
    bool linear = true;
    for (qsizetype i = 0; i < growth.times.size(); ++i) {
        figures.append(QStringLiteral("%1: %2").arg(size_name(LIST_SIZES[i]),
                                                    format_figure(growth.times[i], QStringLiteral("ms"))));
        if (i > 0) {
            // Ten times the entries; against the floor's own growth where
            // there is one, since both meet the same caches and allocator.
            double step = growth.times[i] / growth.times[i - 1];
            // With a step of 18 and a floor step of 15, 18 / 1.5 = 12 passes. A floor growing less
            // than tenfold is held at 1.0, so it cannot make the test stricter.
            if (!growth.floor_times.isEmpty())
                step /= std::max(1.0, growth.floor_times[i] / growth.floor_times[i - 1] / 10);
            linear = linear && step <= 15;
        }
    }
    const QString floor = growth.floor_times.isEmpty()
                              ? QStringLiteral("–")
                              : QStringLiteral("floor grows %1").arg(steps_of(growth.floor_times).join(QStringLiteral(", ")));
    print_text_row({QStringLiteral("how cost grows: %1").arg(growth.what), figures.join(QStringLiteral("; ")),
                    floor, steps_of(growth.times).join(QStringLiteral(", ")) + QStringLiteral(" per 10× entries"),
                    linear ? QStringLiteral("linear: at most linear")
                           : QStringLiteral("linear: **worse than linear**")});
}

} // namespace sorvane::bench
