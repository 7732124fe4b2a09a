/*
 * Builds the tab that shows a job queue and turns clicks, drops and dialog answers into calls on
 * that queue. Files and folders come in through add_files, add_folder or open_dropped, go to the
 * Add Jobs dialog, and come back from it through add_jobs, which settles existing outputs before
 * the queue gets the batch. Changes travel the other way as queue signals: two single-shot timers
 * gather the frequent ones, then show_progress and update_controls read the queue's state afresh,
 * so no copy of it is kept here. The connections on the selection model need the table's model to
 * be set first.
 */
#include "gui/jobs/jobs_tab.h"

#include "gui/widgets/elided_label.h"

#include "core/files/files.h"
#include "core/jobs/job_queue.h"
#include "core/mp4/mp4_command_lock.h"
#include "gui/jobs/add_jobs_dialog.h"
#include "gui/jobs/job_table_model.h"
#include "gui/jobs/queue_button.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/file_drops.h"
#include "gui/widgets/ui.h"

#include <QAbstractButton>
#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

namespace {

// How often the running job's progress is shown anew, at most.
constexpr int PROGRESS_INTERVAL_MS = 100;

// How many existing outputs the question names before "and N more".
constexpr int NAMED_OUTPUTS = 8;

// Builds the question add_jobs asks. With 10 existing outputs it lists the first 8 paths and then
// "and 2 more"; with 8 or fewer each is listed and the last line is left out. The caller passes at
// least one path.
QString existing_outputs_text(const QStringList &existing)
{
    QString text = existing.size() == 1
                       ? QStringLiteral("An output of these jobs exists already:\n")
                       : QStringLiteral("%1 outputs of these jobs exist already:\n").arg(existing.size());
    // The size is a qsizetype and NAMED_OUTPUTS an int, so std::min needs its type spelled out.
    for (qsizetype i = 0; i < std::min<qsizetype>(existing.size(), NAMED_OUTPUTS); ++i)
        text += QDir::toNativeSeparators(existing[i]) + QLatin1Char('\n');
    if (existing.size() > NAMED_OUTPUTS)
        text += QStringLiteral("and %1 more\n").arg(existing.size() - NAMED_OUTPUTS);
    text += QStringLiteral("\nReplace them, or skip those files? An output is replaced only once "
                           "its new file has been checked.");
    return text;
}

// The status line's text for a batch just added; parts with a count of 0 are left out. With
// waiting 3, skipped 0 and already_queued 2 it reads "Added 3 jobs, 2 already in the queue"; a
// batch of duplicates alone starts with "Added 0 jobs".
QString added_text(const JobsAdded &added)
{
    QString text = added.waiting == 1 ? QStringLiteral("Added 1 job")
                                      : QStringLiteral("Added %1 jobs").arg(added.waiting);
    if (added.skipped > 0)
        text += QStringLiteral(", %1 skipped: another job reads or writes its output (see the list)")
                    .arg(added.skipped);
    if (added.already_queued > 0)
        text += QStringLiteral(", %1 already in the queue").arg(added.already_queued);
    return text;
}

} // namespace

// Order matters here: the queue is settled first because the model and the connections use it, and
// the buttons must exist before update_controls runs at the end.
JobsTab::JobsTab(QWidget *parent, JobQueue *queue) : QWidget(parent)
{
    // The parameter is pointed at the tab's own queue, so the rest of the constructor treats both
    // cases alike.
    if (!queue) {
        own_lock_ = new Mp4CommandLock(this);
        own_queue_ = std::make_unique<JobQueue>(own_lock_);
        queue = own_queue_.get();
    }
    queue_ = queue;
    // The queue's one question (a file appeared at an output the batch may
    // replace) comes from this tab while it lives.
    queue->set_asker([tab = QPointer<JobsTab>(this)](const QString &title, const QString &text) {
        // A queue given from outside may outlive the tab and still hold this function. The
        // QPointer is null by then, and the answer is no without a dialog.
        return tab && dialogs().ask_yes_no(tab, title, text);
    });
    setAcceptDrops(true);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 5);
    body->setSpacing(6);

    model_ = new JobTableModel(queue, this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("job_table"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    // The row height follows the table's font, with 8 pixels to spare.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->horizontalHeader()->setSectionResizeMode(JobTableModel::ActionColumn,
                                                     QHeaderView::ResizeToContents);
    // The last section, the output, stretches whatever its own mode; with the state column set to
    // Stretch too, the two share the width that the file and action columns leave.
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(JobTableModel::StateColumn,
                                                     QHeaderView::Stretch);
    table_->setWordWrap(false);
    // The button in the table's top left corner has no accessor in QTableView, so it is looked up
    // as a child; the test covers a style or Qt build where none is found.
    if (auto *corner = table_->findChild<QAbstractButton *>())
        corner->setToolTip(QStringLiteral("Selects every job"));
    table_->setToolTip(QStringLiteral("MP4 files or folders dropped here open \"Add Jobs\"; "
                                      "double-click a failed job for MP4Box's message"));
    // The clicked row is passed on, so this works even if the current row is another one.
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { show_details(index.row()); });
    body->addWidget(table_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // Buttons join the row in the order of these calls, which is why the stretch between "Remove"
    // and "Cancel" is added between two of them. The slot is a template parameter because each
    // lambda has its own type.
    const auto add_button = [&](const QString &text, const char *name, const QString &tip,
                                auto slot) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
        return button;
    };
    add_button(QStringLiteral("Add Files…"), "add_job_files",
               QStringLiteral("Queues a command for several MP4 files"), [this] { add_files(); });
    add_button(QStringLiteral("Add Folder…"), "add_job_folder",
               QStringLiteral("Queues a command for the MP4 files of a folder"),
               [this] { add_folder(); });
    // Called without a row, show_details takes the table's current one; update_controls enables
    // the button by that same row.
    details_button_ = add_button(QStringLiteral("Details"), "job_details",
                                 QStringLiteral("What went wrong with the selected job (double-click "
                                                "does the same)"),
                                 [this] { show_details(); });
    remove_button_ = add_button(QStringLiteral("Remove"), "remove_jobs",
                                QStringLiteral("Takes the selected jobs that do not run out of the "
                                               "queue"),
                                [this] { remove_selected(); });
    buttons->addStretch(1);
    cancel_button_ = add_button(QStringLiteral("Cancel"), "cancel_job",
                                QStringLiteral("Stops the running job; the queue goes on with the "
                                               "next. An older output stays as it was."),
                                [this] { queue_->cancel_running(); });
    cancel_all_button_ = add_button(QStringLiteral("Cancel All"), "cancel_all_jobs",
                                    QStringLiteral("Stops the running job and every waiting one"),
                                    [this] { queue_->cancel_all(); });
    body->addLayout(buttons);
    page->addLayout(body, 1);

    // The running job's progress.
    progress_row_ = new QWidget(this);
    progress_row_->setObjectName(QStringLiteral("job_progress"));
    auto *row = new QHBoxLayout(progress_row_);
    row->setContentsMargins(10, 2, 10, 2);
    row->setSpacing(10);
    progress_label_ = new ElidedLabel(progress_row_);
    progress_label_->setObjectName(QStringLiteral("job_stage"));
    progress_label_->setTextFormat(Qt::PlainText);
    // Its text changes with every job: the page's layout stays as it is.
    progress_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress_bar_ = new QProgressBar(progress_row_);
    progress_bar_->setObjectName(QStringLiteral("job_progress_bar"));
    row->addWidget(progress_label_, 1);
    row->addWidget(progress_bar_, 1);
    // Hidden until show_progress finds a running job.
    progress_row_->setVisible(false);
    page->addWidget(progress_row_);

    status_line_ = make_status_line(this);
    page->addWidget(status_line_);

    progress_timer_ = new QTimer(this);
    progress_timer_->setSingleShot(true);
    progress_timer_->setInterval(PROGRESS_INTERVAL_MS);
    // The timer is not restarted while it runs: a steady stream of signals would otherwise put its
    // timeout off again and again. Signals at 0, 30 and 60 ms lead to one refresh at about 100 ms,
    // for the row named last.
    connect(queue, &JobQueue::progress_changed, this, [this](int row) {
        progress_row_index_ = row;
        if (!progress_timer_->isActive())
            progress_timer_->start();
    });
    connect(progress_timer_, &QTimer::timeout, this, [this] {
        model_->refresh_progress(progress_row_index_);
        show_progress();
    });
    entries_timer_ = new QTimer(this);
    entries_timer_->setSingleShot(true);
    // An interval of 0 fires once the event loop gets to it, so several entry_changed signals from
    // one piece of work end in a single update.
    entries_timer_->setInterval(0);
    connect(entries_timer_, &QTimer::timeout, this, [this] {
        show_progress();
        update_controls();
    });
    connect(queue, &JobQueue::entry_changed, this, [this] {
        if (!entries_timer_->isActive())
            entries_timer_->start();
    });
    // The slots take no arguments; Qt drops whatever the signal carries.
    connect(queue, &JobQueue::entries_added, this, &JobsTab::update_controls);
    connect(queue, &JobQueue::entry_removed, this, &JobsTab::update_controls);
    connect(queue, &JobQueue::running_changed, this, [this] {
        show_progress();
        update_controls();
    });
    // The signal's text goes to the status line as it is and replaces what add_jobs wrote there.
    connect(queue, &JobQueue::finished, this, &JobsTab::set_status);
    // setModel gives the view a new selection model, so a later call of it would leave these two
    // connections on the old one. Both signals are needed: "Remove" goes by the selection,
    // "Details" by the current row.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &JobsTab::update_controls);
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &JobsTab::update_controls);
    // No signal has come yet, and a queue given from outside may hold jobs already.
    update_controls();
}

JobsTab::~JobsTab()
{
    // The dialog's callbacks use chapter_source_ and add_dialog_. Left to QWidget's destructor,
    // which deletes the children, it would go only after those members. The QPointer is null if
    // the dialog was closed and deleted before.
    if (add_dialog_)
        delete add_dialog_;
}

JobQueue *JobsTab::queue() const
{
    return queue_;
}

AddJobsDialog *JobsTab::add_dialog() const
{
    return add_dialog_;
}

// The dialog's callback reads chapter_source_ at the time of the call, so a new source also holds
// for a dialog that is already open. An empty function gives an empty list.
void JobsTab::set_chapter_source(std::function<ChapterList()> source)
{
    chapter_source_ = std::move(source);
}

AddJobsDialog *JobsTab::open_add_dialog(const QStringList &paths, JobAction action)
{
    if (!add_dialog_) {
        // The second callback reads add_dialog_ when it runs, by which time it is assigned, so the
        // question about existing outputs appears over the dialog and not over the tab.
        add_dialog_ = new AddJobsDialog(
            this,
            [this] { return chapter_source_ ? chapter_source_() : ChapterList(); },
            [this](const QStringList &files, const JobOptions &options) {
                return add_jobs(files, options, add_dialog_);
            });
        // Closing deletes the dialog, which clears the QPointer, and the next call builds a new
        // one.
        add_dialog_->setAttribute(Qt::WA_DeleteOnClose);
        add_dialog_->set_action(action);
        add_dialog_->open();
    } else {
        add_dialog_->set_action(action);
    }
    // Done for a new and an open dialog alike: a second drop adds to the batch begun before.
    add_dialog_->add_paths(paths);
    add_dialog_->raise();
    add_dialog_->activateWindow();
    return add_dialog_;
}

// Returns false only when the question is cancelled, and then nothing is queued, last_action_
// stays as it was and jobs_added is not emitted. Without existing outputs there is no question,
// and replace_existing keeps the value it has in options.
bool JobsTab::add_jobs(const QStringList &files, const JobOptions &options, QWidget *parent)
{
    JobOptions batch = options;
    if (const QStringList existing = queue_->existing_outputs(files, options); !existing.isEmpty()) {
        const int choice = dialogs().choose(
            parent ? parent : this, QStringLiteral("Existing Outputs"),
            existing_outputs_text(existing),
            {QStringLiteral("Replace existing outputs"), QStringLiteral("Skip them")});
        // A negative choice means cancelled; otherwise it is the index into the two answers, 0 for
        // replacing and 1 for skipping.
        if (choice < 0)
            return false;
        batch.replace_existing = choice == 0;
    }
    // The next file or folder picked or dropped opens the dialog with this action.
    last_action_ = options.action;
    const JobsAdded added = queue_->add(files, batch);
    // A batch whose run ended at once (nothing in it to run) leaves the
    // run's summary on the status line.
    if (queue_->running() || (added.waiting == 0 && added.skipped == 0))
        set_status(added_text(added));
    emit jobs_added();
    return true;
}

void JobsTab::add_files()
{
    if (const QStringList paths = pick_job_paths(this, true); !paths.isEmpty())
        open_add_dialog(paths, last_action_);
}

void JobsTab::add_folder()
{
    if (const QStringList paths = pick_job_paths(this, false); !paths.isEmpty())
        open_add_dialog(paths, last_action_);
}

// All or nothing: one URL that is not local, such as a link dragged from a browser along with two
// files, turns the whole drop away with a message on the status line.
void JobsTab::open_dropped(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            set_status(QStringLiteral("Cannot queue %1: not a file on this computer")
                           .arg(url.toDisplayString()));
            return;
        }
        paths << url.toLocalFile();
    }
    if (paths.isEmpty()) {
        set_status(QStringLiteral("Nothing to queue in what was dropped"));
        return;
    }
    open_add_dialog(paths, last_action_);
}

// Any row is accepted: a negative one stands for the current row, and without a current row, past
// the end, or for a job without a message nothing happens.
void JobsTab::show_details(int row)
{
    if (row < 0)
        row = table_->currentIndex().row();
    if (row < 0 || row >= queue_->entries().size())
        return;
    const JobEntry &entry = queue_->entries()[row];
    if (!entry.message)
        return;
    // A copy: the queue may change while the box is open.
    const Mp4JobMessage message = *entry.message;
    if (message.kind == Mp4JobMessage::Kind::Error)
        dialogs().show_error_details(this, message.title, message.text, message.details);
    else
        dialogs().show_info(this, message.title, message.text);
}

// Rows shift as jobs are removed, so the ids are gathered first. With rows 1 and 2 selected,
// removing row 1 would move the other job to row 1, and row 2 would then name a job that was not
// selected.
void JobsTab::remove_selected()
{
    QList<quint64> ids;
    for (const QModelIndex &index : table_->selectionModel()->selectedRows())
        ids << queue_->entries().value(index.row()).id;
    for (const quint64 id : std::as_const(ids))
        queue_->remove(id);
}

void JobsTab::dragEnterEvent(QDragEnterEvent *event)
{
    accept_file_drags(event);
}

void JobsTab::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    open_dropped(event->mimeData()->urls());
}

void JobsTab::set_status(const QString &text)
{
    status_line_->setText(text);
}

// Sets the four buttons that depend on the queue or the table. It only reads, so it may be called
// at any time after the constructor has built the table and buttons.
void JobsTab::update_controls()
{
    const QList<JobEntry> &entries = queue_->entries();
    // Enabled through a whole run, not only while a job runs: it would
    // flicker between two jobs.
    cancel_button_->setEnabled(queue_->running());
    cancel_all_button_->setEnabled(queue_->unfinished() > 0);
    bool removable = false;
    // One selected job that does not run is enough to enable the button.
    for (const QModelIndex &index : table_->selectionModel()->selectedRows())
        removable = removable || entries.value(index.row()).state != JobState::Running;
    remove_button_->setEnabled(removable);
    const int current = table_->currentIndex().row();
    // An invalid current index has row -1. The range is tested before entries[current], which does
    // not check it.
    details_button_->setEnabled(current >= 0 && current < entries.size()
                                && entries[current].message.has_value());
}

// Fills the progress row from the first entry that runs; the queue's counts supply the jobs that
// have ended.
void JobsTab::show_progress()
{
    const QList<JobEntry> &entries = queue_->entries();
    const auto running = std::find_if(entries.cbegin(), entries.cend(), [](const JobEntry &entry) {
        return entry.state == JobState::Running;
    });
    if (running == entries.cend()) {
        // Between two jobs of a run the row stays: the page's layout changes
        // only when a run starts and ends.
        if (!queue_->running())
            progress_row_->setVisible(false);
        return;
    }
    const JobRunCounts &counts = queue_->counts();
    const int ended = counts.done + counts.failed + counts.skipped + counts.cancelled;
    // With 2 done, 1 failed and unfinished() at 3, ended is 3 and the label starts "Job 4 of 6".
    // The running job's stage follows, or its file name while it has no stage.
    progress_label_->setText(QStringLiteral("Job %1 of %2: %3")
                                 .arg(ended + 1)
                                 .arg(ended + queue_->unfinished())
                                 .arg(running->stage.isEmpty() ? path_file_name(running->input)
                                                               : running->stage));
    // The bar shows the whole run (the job's own percentage is in its row),
    // never busy: a busy bar is drawn anew all the time.
    const int total = ended + queue_->unfinished();
    progress_bar_->setRange(0, total * 100);
    // Each job is worth 100 steps. With 3 of 6 jobs ended and the running one at 40 percent, the
    // range is 0 to 600 and the value 340. A negative percentage counts as 0, so the bar does not
    // fall below the jobs already ended.
    progress_bar_->setValue(ended * 100 + std::max(0, running->percent));
    progress_row_->setVisible(true);
}

} // namespace sorvane
