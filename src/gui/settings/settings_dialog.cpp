/*
 * Builds the Settings dialog and runs its MP4Box check. The field's text reaches the settings only
 * in accept(), so Cancel drops it. The check is a coroutine: it takes the program from the field,
 * or locates one when the field is empty, runs it with -version under a time limit, and has
 * describe_test() word the outcome for the label under the field. Because the dialog can be closed
 * while the program runs, the coroutine tests a guarded pointer before it touches the dialog
 * again.
 */
#include "gui/settings/settings_dialog.h"

#include "core/mp4/mp4box_locator.h"
#include "core/mp4/mp4box_runner.h"
#include "core/settings/settings.h"
#include "gui/widgets/dialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sorvane {

namespace {

#ifdef Q_OS_WIN
const QList<FileFilter> PROGRAM_FILTERS{{"Programs", "*.exe"}, {"All files", "*.*"}};
#else
const QList<FileFilter> PROGRAM_FILTERS{FileFilter{QStringLiteral("All files"), QStringLiteral("*")}};
#endif

// The first line of output that says something, without colour codes.
QString first_line(const QString &output)
{
    const QStringList lines = strip_terminal_escapes(output).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return QString();
}

// What the user is told of a "-version" run that ended.
QString describe_test(const Result<Mp4BoxRun> &run, bool timed_out, int time_limit_ms)
{
    // A failed result means that there was no run to judge, so neither the time limit nor the
    // output is looked at.
    if (!run) {
        if (run.failure().kind == FailureKind::ProgramNotFound)
            return run.failure().message;
        return QStringLiteral("MP4Box cannot be started: %1").arg(run.failure().message);
    }
    // Comes before the exit status, because a program killed at the limit would otherwise be
    // reported by the way it ended. 1500 ms reads as 1.5 seconds.
    if (timed_out)
        return QStringLiteral("No answer within %1 seconds: stopped. Is this MP4Box?")
            .arg(time_limit_ms / 1000.0);
    // Both streams are searched, so the version line counts whichever of them it was written to.
    const QString output = run->standard_output + run->standard_error;
    const QString version = mp4box_version_line(output);
    // A program that exits with 0 but prints no version line is not accepted: it may be some other
    // program.
    if (run->exit_status == 0 && !version.isEmpty())
        return version;
    QString why;
    if (run->exit_status == -1)
        why = QStringLiteral("it crashed");
    else if (run->exit_status != 0)
        why = QStringLiteral("exit status %1").arg(run->exit_status);
    else
        why = QStringLiteral("no version line");
    QString text = QStringLiteral("Not MP4Box, or it failed (-version: %1).").arg(why);
    if (const QString said = first_line(output); !said.isEmpty())
        text += QLatin1Char('\n') + said;
    return text;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Settings"));

    mp4box_field_ = new QLineEdit(Settings::mp4box_program(), this);
    mp4box_field_->setObjectName(QStringLiteral("mp4box_field"));
    mp4box_field_->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    mp4box_field_->setClearButtonEnabled(true);
    // Empty means "find it": what would be found now.
    const Result<QString> found = locate_mp4box(default_mp4box_search());
    mp4box_field_->setPlaceholderText(
        found ? QStringLiteral("Automatic: %1").arg(QDir::toNativeSeparators(found.value()))
              : QStringLiteral("Automatic: not found"));
    mp4box_field_->setToolTip(
        QStringLiteral("The MP4Box program. Empty: found on the search path or in GPAC's "
                       "usual folders when a command runs."));
    browse_button_ = new QPushButton(QStringLiteral("Browse…"), this);
    test_button_ = new QPushButton(QStringLiteral("Test"), this);
    browse_button_->setToolTip(QStringLiteral("Chooses the MP4Box program"));
    test_button_->setToolTip(QStringLiteral("Runs MP4Box -version and shows what it answers"));

    test_result_ = new QLabel(this);
    test_result_->setObjectName(QStringLiteral("mp4box_test_result"));
    test_result_->setTextFormat(Qt::PlainText);
    test_result_->setWordWrap(true);
    test_result_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *row = new QHBoxLayout;
    row->addWidget(mp4box_field_, 1);
    row->addWidget(browse_button_);
    row->addWidget(test_button_);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("MP4Box:"), row);
    form->addRow(QString(), test_result_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);

    connect(browse_button_, &QPushButton::clicked, this, &SettingsDialog::browse_mp4box);
    // The lambda drops the task that test_mp4box() returns; the coroutine runs on without it.
    connect(test_button_, &QPushButton::clicked, this, [this] { test_mp4box(); });
    // An answer about another program would mislead.
    connect(mp4box_field_, &QLineEdit::textChanged, test_result_, &QLabel::clear);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
}

SettingsDialog::~SettingsDialog()
{
    // The guarded pointer is null once the process object is deleted, so only a test still under
    // way is stopped here.
    if (test_process_ && test_process_->state() != QProcess::NotRunning)
        test_process_->kill();
}

void SettingsDialog::browse_mp4box()
{
    const QString path = dialogs().open_file(this, QStringLiteral("Choose MP4Box"), PROGRAM_FILTERS);
    if (!path.isEmpty())
        mp4box_field_->setText(QDir::toNativeSeparators(path));
}

QCoro::Task<> SettingsDialog::test_mp4box()
{
    // The disabled button doubles as the mark of a running test, which also covers calls that do
    // not come from a click.
    if (!test_button_->isEnabled())
        co_return; // a test runs
    // The dialog may go while MP4Box runs: only the pointer is kept.
    const QPointer<SettingsDialog> self(this);
    // Kept apart from program, to tell afterwards whether the field still asks the same question.
    // For an empty field that is the empty text, not the path found.
    const QString given = mp4box_field_->text().trimmed();
    QString program = given;
    if (program.isEmpty()) {
        const Result<QString> found = locate_mp4box(default_mp4box_search());
        if (!found) {
            // Leaves before the button is disabled, so there is nothing to restore.
            test_result_->setText(found.failure().message);
            co_return;
        }
        program = found.value();
    }

    test_button_->setEnabled(false);
    test_result_->setText(QStringLiteral("Testing…"));
    // Copied once, so that the timer and the message use the same limit even if it is set anew
    // meanwhile.
    const int time_limit_ms = test_time_limit_ms_;
    bool timed_out = false;
    Mp4BoxRunHooks hooks;
    // timed_out is captured by reference; it lives in the coroutine's frame, which lasts through
    // the run awaited below.
    hooks.started = [self, time_limit_ms, &timed_out](QProcess *process) {
        if (!self) {
            process->kill();
            return;
        }
        self->test_process_ = process;
        // The timer goes with the process, before the run returns.
        QTimer::singleShot(time_limit_ms, process, [process, &timed_out] {
            // A program that ended by itself just before the limit must not be reported as timed
            // out.
            if (process->state() == QProcess::NotRunning)
                return;
            timed_out = true;
            process->kill();
        });
    };
    QStringList args;
    args << QStringLiteral("-version");
    const Result<Mp4BoxRun> run =
        co_await run_mp4box_command(program, std::move(args), std::move(hooks));
    // After the wait no member may be touched before this test.
    if (!self)
        co_return;
    // Enabled again before the texts are compared, so the button comes back even when the answer
    // is discarded.
    test_button_->setEnabled(true);
    // Not when the field names another program by now.
    if (mp4box_field_->text().trimmed() == given)
        test_result_->setText(describe_test(run, timed_out, time_limit_ms));
}

void SettingsDialog::accept()
{
    // Stored before the dialog closes, so that code reacting to accepted() reads the new value.
    Settings::set_mp4box_program(mp4box_field_->text());
    QDialog::accept();
}

} // namespace sorvane
