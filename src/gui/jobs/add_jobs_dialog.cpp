/*
 * Collects the files, the action and the output place of a batch and passes them to add_ when OK
 * is pressed. The widgets hold the choices themselves: the setters write to them, and files() and
 * options() read them afresh on each call, so there is no second copy to keep in step. Files come
 * in through the buttons or a drop, and both ways end in add_paths, which leaves out repeats.
 * accept() first asks refusal() and shows its answer in note_; only an empty answer lets the batch
 * go to add_, whose result decides whether the dialog closes.
 */
#include "gui/jobs/add_jobs_dialog.h"

#include "core/chapters/chapter_tools.h"
#include "core/jobs/job_inputs.h"
#include "core/mp4/mp4_chapter_rules.h"
#include "gui/jobs/queue_button.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/file_drops.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// The actions in the order the dialog offers them.
const QList<QPair<JobAction, QString>> ACTIONS{
    {JobAction::AddChapterList, QStringLiteral("Add the Creator's chapter list")},
    {JobAction::AddChaptersEvery, QStringLiteral("Add chapters every N minutes")},
    {JobAction::RemoveChapters, QStringLiteral("Remove chapters")},
    {JobAction::ExtractChapters, QStringLiteral("Extract chapters to a text file")},
};

} // namespace

// accept() calls add without checking it, so it must hold a function. chapters may be empty, which
// options() treats as an empty chapter list.
AddJobsDialog::AddJobsDialog(QWidget *parent, std::function<ChapterList()> chapters, AddBatch add)
    : QDialog(parent), chapters_(std::move(chapters)), add_(std::move(add))
{
    setWindowTitle(QStringLiteral("Add Jobs"));
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);

    // The files
    auto *files_group = new QGroupBox(QStringLiteral("Files"), this);
    auto *files_layout = new QVBoxLayout(files_group);
    file_list_ = new QListWidget(files_group);
    file_list_->setObjectName(QStringLiteral("job_files"));
    file_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    file_list_->setToolTip(QStringLiteral("MP4 files or folders dropped here join the batch"));
    files_layout->addWidget(file_list_);
    auto *file_buttons = new QHBoxLayout;
    // Capturing by reference works because this lambda is called only while the constructor runs.
    // The buttons appear in the order of the calls below.
    const auto add_button = [&](const QString &text, const QString &tip, auto slot) {
        auto *button = new QPushButton(text, files_group);
        button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, slot);
        file_buttons->addWidget(button);
    };
    add_button(QStringLiteral("Add Files…"), QStringLiteral("Adds MP4 files to the batch"),
               &AddJobsDialog::add_files);
    add_button(QStringLiteral("Add Folder…"),
               QStringLiteral("Adds the MP4 files of a folder (not of its subfolders)"),
               &AddJobsDialog::add_folder);
    add_button(QStringLiteral("Remove"), QStringLiteral("Takes the selected files out of the batch"),
               &AddJobsDialog::remove_selected_files);
    file_buttons->addStretch(1);
    files_layout->addLayout(file_buttons);
    layout->addWidget(files_group, 1);

    // What is done with each
    auto *action_group = new QGroupBox(QStringLiteral("For each file"), this);
    auto *form = new QFormLayout(action_group);
    action_box_ = new QComboBox(action_group);
    action_box_->setObjectName(QStringLiteral("job_action"));
    // The action's number is stored as the item's data, so action() and set_action() do not depend
    // on the order or the wording of the entries.
    for (const auto &[action, text] : ACTIONS)
        action_box_->addItem(text, int(action));
    form->addRow(QStringLiteral("Action:"), action_box_);
    minutes_box_ = new QSpinBox(action_group);
    minutes_box_->setObjectName(QStringLiteral("job_minutes"));
    // From one minute to 1440, a whole day. The lower bound keeps the interval in options() above
    // zero.
    minutes_box_->setRange(1, 24 * 60);
    minutes_box_->setValue(5);
    minutes_box_->setSuffix(QStringLiteral(" min"));
    minutes_box_->setToolTip(QStringLiteral("Chapters from 0:00 to each file's own end"));
    form->addRow(QStringLiteral("Every:"), minutes_box_);
    template_field_ = new QLineEdit(QLatin1String(DEFAULT_CHAPTER_NAME_TEMPLATE), action_group);
    template_field_->setObjectName(QStringLiteral("job_name_template"));
    template_field_->setToolTip(QStringLiteral("{n}: the chapter's number, {nn}: two digits, "
                                               "{time}: its time"));
    form->addRow(QStringLiteral("Names:"), template_field_);
    skip_box_ = new QCheckBox(QStringLiteral("Skip files that already have chapters"), action_group);
    skip_box_->setObjectName(QStringLiteral("job_skip_with_chapters"));
    skip_box_->setChecked(true);
    skip_box_->setToolTip(QStringLiteral("Unticked, the chapters of such files are replaced in "
                                         "the copy"));
    form->addRow(skip_box_);
    layout->addWidget(action_group);

    // Where the outputs go
    auto *output_group = new QGroupBox(QStringLiteral("Outputs"), this);
    auto *output_layout = new QVBoxLayout(output_group);
    beside_input_ = new QRadioButton(QStringLiteral("Next to each input"), output_group);
    beside_input_->setObjectName(QStringLiteral("job_output_beside_input"));
    beside_input_->setChecked(true);
    output_layout->addWidget(beside_input_);
    auto *folder_row = new QHBoxLayout;
    // Both radio buttons have the same parent, so Qt makes them exclude each other without a
    // button group.
    into_folder_ = new QRadioButton(QStringLiteral("Into folder:"), output_group);
    into_folder_->setObjectName(QStringLiteral("job_output_into_folder"));
    folder_field_ = new QLineEdit(output_group);
    folder_field_->setObjectName(QStringLiteral("job_output_folder"));
    auto *choose = new QPushButton(QStringLiteral("Choose…"), output_group);
    choose->setToolTip(QStringLiteral("Chooses the folder the outputs go into"));
    connect(choose, &QPushButton::clicked, this, &AddJobsDialog::choose_output_folder);
    folder_row->addWidget(into_folder_);
    folder_row->addWidget(folder_field_, 1);
    folder_row->addWidget(choose);
    output_layout->addLayout(folder_row);
    layout->addWidget(output_group);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("job_note"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    layout->addWidget(note_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the label changes: the button keeps its accept role, so accepted is still emitted for
    // it.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Add Jobs"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AddJobsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddJobsDialog::reject);
    layout->addWidget(buttons);

    // Connected after the box was filled, because adding the first item already changes the
    // current index, at a time when the fields that update_fields() touches did not exist. The
    // call at the end sets their first state instead.
    connect(action_box_, &QComboBox::currentIndexChanged, this, &AddJobsDialog::update_fields);
    // textEdited comes from the user's typing and not from setText(), so set_output_folder() can
    // empty the field without this button being chosen.
    connect(folder_field_, &QLineEdit::textEdited, this, [this] { into_folder_->setChecked(true); });
    update_fields();
}

void AddJobsDialog::add_paths(const QStringList &paths)
{
    // Leaves the present note alone, for instance after a drop that held no local files.
    if (paths.isEmpty())
        return;
    const JobInputs inputs = collect_job_inputs(paths);
    for (const QString &file : inputs.files) {
        // files() is read again in each round, so a path repeated within this call is caught as
        // well as one listed earlier. The paths are compared as exact text.
        if (files().contains(file))
            continue;
        // The item shows native separators but keeps the collected path as its data, which is what
        // files() returns. Built with the list as parent, it is appended at once and owned by it.
        auto *item = new QListWidgetItem(QDir::toNativeSeparators(file), file_list_);
        item->setData(Qt::UserRole, file);
    }
    // Names that were left out take precedence over the other messages. If all the files found
    // were already listed, nothing is added and the note is cleared, since inputs.files is not
    // empty then.
    if (!inputs.left_out.isEmpty())
        note_->setText(QStringLiteral("Left out (not MP4 files): %1")
                           .arg(inputs.left_out.join(QStringLiteral(", "))));
    else if (inputs.files.isEmpty())
        note_->setText(QStringLiteral("No MP4 files found"));
    else
        note_->clear();
}

QStringList AddJobsDialog::files() const
{
    QStringList paths;
    for (int row = 0; row < file_list_->count(); ++row)
        paths << file_list_->item(row)->data(Qt::UserRole).toString();
    return paths;
}

void AddJobsDialog::set_action(JobAction action)
{
    // An action that the box does not offer is found at -1, which leaves no entry selected.
    action_box_->setCurrentIndex(action_box_->findData(int(action)));
}

JobAction AddJobsDialog::action() const
{
    return JobAction(action_box_->currentData().toInt());
}

void AddJobsDialog::set_interval_minutes(int minutes)
{
    minutes_box_->setValue(minutes);
}

void AddJobsDialog::set_name_template(const QString &name_template)
{
    template_field_->setText(name_template);
}

void AddJobsDialog::set_skip_with_chapters(bool skip)
{
    skip_box_->setChecked(skip);
}

void AddJobsDialog::set_output_folder(const QString &folder)
{
    folder_field_->setText(QDir::toNativeSeparators(folder));
    (folder.isEmpty() ? beside_input_ : into_folder_)->setChecked(true);
}

JobOptions AddJobsDialog::options() const
{
    JobOptions options;
    options.action = action();
    // The chapter list is fetched only for this action, and anew on each call, so the batch gets
    // the list as it is at that moment. For the other actions no chapters are filled in.
    if (options.action == JobAction::AddChapterList)
        options.chapters = chapters_ ? chapters_() : ChapterList();
    // Minutes to milliseconds: the initial 5 gives 5 * 60 * 1000 = 300000. This and the next two
    // values are filled in whatever the action is.
    options.interval_ms = qint64(minutes_box_->value()) * 60 * 1000;
    options.name_template = template_field_->text();
    options.skip_with_chapters = skip_box_->isChecked();
    // While the other radio button is chosen, text left in the folder field is ignored.
    if (into_folder_->isChecked())
        options.output_folder = QDir::fromNativeSeparators(folder_field_->text().trimmed());
    return options;
}

// The checks go from the files to the action to the output folder, and the first that fails gives
// the answer, so the user sees one reason at a time.
QString AddJobsDialog::refusal() const
{
    if (file_list_->count() == 0)
        return QStringLiteral("No files to queue: add MP4 files or a folder.");
    const JobOptions chosen = options();
    if (chosen.action == JobAction::AddChapterList) {
        if (chosen.chapters.isEmpty())
            return QStringLiteral("The Creator's chapter list is empty.");
        if (const QString refusal = mp4_chapter_refusal(chosen.chapters); !refusal.isEmpty())
            return refusal;
    }
    if (chosen.action == JobAction::AddChaptersEvery) {
        if (const QString refusal = name_template_refusal(chosen.name_template); !refusal.isEmpty())
            return refusal;
    }
    // The radio button is asked, not just the folder: an empty folder is right for outputs next to
    // their inputs and wrong only when this button is chosen.
    if (into_folder_->isChecked()) {
        if (chosen.output_folder.isEmpty())
            return QStringLiteral("Choose the folder the outputs go into.");
        if (!QFileInfo(chosen.output_folder).isDir())
            return QStringLiteral("The output folder does not exist: %1")
                .arg(QDir::toNativeSeparators(chosen.output_folder));
    }
    return {};
}

QString AddJobsDialog::note() const
{
    return note_->text();
}

void AddJobsDialog::accept()
{
    if (const QString why = refusal(); !why.isEmpty()) {
        note_->setText(why);
        return;
    }
    // On false the dialog stays open with its entries intact. The base class has to be named here,
    // since a plain accept() would call this method again.
    if (add_(files(), options()))
        QDialog::accept();
}

void AddJobsDialog::add_files()
{
    if (const QStringList paths = pick_job_paths(this, true); !paths.isEmpty())
        add_paths(paths);
}

void AddJobsDialog::add_folder()
{
    if (const QStringList paths = pick_job_paths(this, false); !paths.isEmpty())
        add_paths(paths);
}

void AddJobsDialog::choose_output_folder()
{
    const QString folder =
        dialogs().choose_folder(this, QStringLiteral("Select the folder for the outputs"));
    if (!folder.isEmpty())
        set_output_folder(folder);
}

void AddJobsDialog::remove_selected_files()
{
    // Deleting an item also takes it out of the list widget. selectedItems() returned a list of
    // its own, so the removals do not disturb the loop over it.
    qDeleteAll(file_list_->selectedItems());
}

void AddJobsDialog::dragEnterEvent(QDragEnterEvent *event)
{
    accept_file_drags(event);
}

void AddJobsDialog::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    QStringList paths;
    // URLs that do not name a local file, such as a link dragged from a web page, are passed over.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    add_paths(paths);
}

void AddJobsDialog::update_fields()
{
    const JobAction chosen = action();
    minutes_box_->setEnabled(chosen == JobAction::AddChaptersEvery);
    template_field_->setEnabled(chosen == JobAction::AddChaptersEvery);
    // Disabling a field keeps its value: it is there again when the action is switched back, and
    // options() reports it in the meantime too.
    skip_box_->setEnabled(adds_chapters(chosen));
}

} // namespace sorvane
