/*
 * Builds the four forms and turns what is typed in them into values for the tab. Each constructor
 * lays out its rows, adds the buttons, connects its fields to its own update_state and then calls
 * that once, so OK has the right state before anything is typed. From then on every change reads
 * the form afresh; no parsed value is kept, and the getters parse the fields again when they are
 * asked. add_buttons must come before the first update_state, which reaches for the OK button. Fix
 * Drift and Rename work on their own copy of the chapters, so their rows keep fitting it while the
 * dialog is open.
 */
#include "gui/creator/time_tool_dialogs.h"

#include "core/chapters/chapter_time.h"
#include "gui/creator/chapter_item_delegate.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/ui.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace sorvane {

namespace {

// A field for a chapter time, with the forms it reads in its tooltip.
QLineEdit *time_field(const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setPlaceholderText(chapter_time_forms_hint());
    field->setToolTip(chapter_time_forms_tooltip());
    field->setMinimumWidth(char_width(field, 15));
    return field;
}

// A note under a field: plain text that wraps.
QLabel *note_label(QWidget *parent)
{
    auto *note = new QLabel(parent);
    // Rename's note shows a chapter's name, and as plain text a name such as <b>Intro</b> appears
    // as it is written instead of as markup.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    return note;
}

// "3. 00:01:30.000  Intro": a chapter as the choice of a row shows it.
QString chapter_item(const ChapterList &chapters, int row)
{
    // The row is not checked here; the caller must pass one that is in the list.
    const Chapter &chapter = chapters[row];
    // Time and name go in together in a single pass, so a name that holds %1 or %2 stays as it is.
    // Row 2 is shown as number 3.
    return QStringLiteral("%1. %2  %3").arg(row + 1).arg(chapter.time, chapter.name);
}

// Shared by Chapters Every and Rename, whose template fields accept the same placeholders.
QString template_tooltip()
{
    return QStringLiteral("Fields: {n} the chapter's number, {nn} the same two digits wide, "
                          "{time} its time, {name} its present name. "
                          "A brace of the name itself is doubled: {{ or }}.");
}

} // namespace

ToolDialog::ToolDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
}

QPushButton *ToolDialog::ok_button() const
{
    // buttons_ is null until add_buttons has run, so neither this nor set_ok_enabled may be called
    // earlier.
    return buttons_->button(QDialogButtonBox::Ok);
}

void ToolDialog::add_buttons(QFormLayout *form)
{
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept() closes the dialog and emits QDialog::accepted, the signal on which the tab reads
    // the getters and runs the tool.
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons_);
}

void ToolDialog::set_ok_enabled(bool enabled)
{
    ok_button()->setEnabled(enabled);
}

// Shift

ShiftDialog::ShiftDialog(bool has_selection, QWidget *parent)
    : ToolDialog(QStringLiteral("Shift Chapters"), parent)
{
    auto *form = new QFormLayout(this);
    amount_ = new QLineEdit(this);
    amount_->setObjectName(QStringLiteral("shift_amount"));
    amount_->setPlaceholderText(QStringLiteral("+1:30 or -0.250"));
    amount_->setToolTip(QStringLiteral(
        "How far the chapters move: + later, - earlier; a time (1:30, 00:00:02.000) or "
        "seconds (90, 0.250)"));
    amount_->setMinimumWidth(char_width(amount_, 16));
    form->addRow(QStringLiteral("&Amount:"), amount_);
    reading_ = note_label(this);
    reading_->setObjectName(QStringLiteral("shift_reading"));
    form->addRow(QString(), reading_);

    scope_ = new QComboBox(this);
    scope_->setObjectName(QStringLiteral("shift_scope"));
    // Each entry carries its ToolScope as an int, and scope() casts it back, so the order and
    // wording of the entries can change without touching scope().
    scope_->addItem(QStringLiteral("All chapters"), int(ToolScope::All));
    if (has_selection) {
        scope_->addItem(QStringLiteral("The selected chapters"), int(ToolScope::Selected));
        scope_->addItem(QStringLiteral("From the selected one on"), int(ToolScope::FromSelected));
        // Index 1 is the entry for the selected chapters, which exists only inside this branch.
        scope_->setCurrentIndex(1);
    }
    form->addRow(QStringLiteral("&Chapters:"), scope_);
    add_buttons(form);

    connect(amount_, &QLineEdit::textChanged, this, &ShiftDialog::update_state);
    update_state();
}

QString ShiftDialog::amount_text() const
{
    return amount_->text();
}

ToolScope ShiftDialog::scope() const
{
    return ToolScope(scope_->currentData().toInt());
}

void ShiftDialog::update_state()
{
    // Sets the note and OK from the same parse, so they cannot disagree. The formatted amount
    // loses its first character, the sign, because Earlier or Later already tells the direction.
    // Zero counts as Later and leaves OK enabled. A blank field that gives no amount shows no note
    // instead of a complaint, though OK is still disabled.
    const std::optional<qint64> amount = parse_time_amount(amount_->text());
    if (amount)
        reading_->setText(*amount < 0 ? QStringLiteral("Earlier by %1").arg(format_time_amount(*amount).mid(1))
                                      : QStringLiteral("Later by %1").arg(format_time_amount(*amount).mid(1)));
    else
        reading_->setText(amount_->text().trimmed().isEmpty()
                              ? QString()
                              : QStringLiteral("Not an amount of time"));
    set_ok_enabled(amount.has_value());
}

// Fix drift

DriftDialog::DriftDialog(const ChapterList &chapters, int first_row, int second_row,
                         QWidget *parent)
    : ToolDialog(QStringLiteral("Fix Drift"), parent), chapters_(chapters)
{
    auto *form = new QFormLayout(this);
    auto *intro = note_label(this);
    intro->setText(QStringLiteral(
        "Type where two chapters really belong: every chapter moves along the line "
        "through them."));
    form->addRow(intro);

    // Builds one chapter and time pair and stores its widgets in the members passed by reference.
    // The inner handler captures box and target by value, which copies the pointers they hold at
    // that moment, so both must be assigned before the connect.
    const auto add_point = [&](QComboBox *&box, QLineEdit *&target, int row, const char *name,
                               const QString &chapter_label, const QString &target_label) {
        box = new QComboBox(this);
        box->setObjectName(QStringLiteral("%1_chapter").arg(QLatin1String(name)));
        for (int i = 0; i < chapters_.size(); ++i)
            box->addItem(chapter_item(chapters_, i), i);
        // Set before any signal is connected. Otherwise filling and choosing here would run the
        // handlers while the second pair is still null.
        box->setCurrentIndex(row);
        form->addRow(chapter_label, box);
        // For an empty list the tab passes rows 0 and -1; both fail this test and the field starts
        // blank.
        target = time_field(row >= 0 && row < chapters_.size() ? chapters_[row].time : QString(),
                            this);
        target->setObjectName(QStringLiteral("%1_target").arg(QLatin1String(name)));
        form->addRow(target_label, target);
        // Choosing another chapter starts from its time.
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, target] {
            const int chosen = box->currentData().toInt();
            if (chosen >= 0 && chosen < chapters_.size())
                target->setText(chapters_[chosen].time);
        });
        // textChanged also fires for setText, so choosing another chapter checks the form again
        // through this connection.
        connect(target, &QLineEdit::textChanged, this, &DriftDialog::update_state);
    };
    add_point(first_box_, first_target_, first_row, "first", QStringLiteral("&First chapter:"),
              QStringLiteral("Belongs &at:"));
    add_point(second_box_, second_target_, second_row, "second",
              QStringLiteral("&Second chapter:"), QStringLiteral("Belongs a&t:"));
    add_buttons(form);
    update_state();
}

std::optional<DriftPoint> DriftDialog::first_point() const
{
    // Gives a point only when the time reads and a chapter is chosen. The index test matters
    // because the data of an empty choice would turn into 0 and pass for the first row.
    const std::optional<qint64> target = time_to_ms(first_target_->text());
    if (!target || first_box_->currentIndex() < 0)
        return std::nullopt;
    return DriftPoint{first_box_->currentData().toInt(), *target};
}

std::optional<DriftPoint> DriftDialog::second_point() const
{
    const std::optional<qint64> target = time_to_ms(second_target_->text());
    if (!target || second_box_->currentIndex() < 0)
        return std::nullopt;
    return DriftPoint{second_box_->currentData().toInt(), *target};
}

void DriftDialog::update_state()
{
    // Asks only that both points read. How the two relate to each other is not judged here; that
    // is left to the edit made after OK.
    set_ok_enabled(first_point() && second_point());
}

// Chapters every

EveryDialog::EveryDialog(QWidget *parent) : ToolDialog(QStringLiteral("Chapters Every"), parent)
{
    auto *form = new QFormLayout(this);

    auto *interval = new QHBoxLayout;
    minutes_ = new QSpinBox(this);
    minutes_->setObjectName(QStringLiteral("every_minutes"));
    // Minutes and seconds may each be 0, since either can make up the interval alone; update_state
    // refuses the case where both are. The largest interval is 1440 min 59 s, or 86459000 ms.
    minutes_->setRange(0, 24 * 60);
    minutes_->setValue(5);
    minutes_->setSuffix(QStringLiteral(" min"));
    seconds_ = new QSpinBox(this);
    seconds_->setObjectName(QStringLiteral("every_seconds"));
    seconds_->setRange(0, 59);
    seconds_->setSuffix(QStringLiteral(" s"));
    interval->addWidget(minutes_);
    interval->addWidget(seconds_);
    interval->addStretch(1);
    form->addRow(QStringLiteral("&Every:"), interval);

    typed_choice_ = new QRadioButton(QStringLiteral("&Up to:"), this);
    typed_choice_->setToolTip(QStringLiteral("Chapters up to a length you type"));
    // The two radio buttons have the same parent, so Qt keeps them exclusive: checking one
    // unchecks the other.
    typed_choice_->setChecked(true);
    length_ = time_field(QString(), this);
    length_->setObjectName(QStringLiteral("every_length"));
    form->addRow(typed_choice_, length_);

    file_choice_ = new QRadioButton(QStringLiteral("Up to the length of:"), this);
    file_choice_->setToolTip(QStringLiteral("Chapters up to the length of an MP4 file, as MP4Box reads it"));
    auto *file_row = new QHBoxLayout;
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("every_file"));
    file_->setPlaceholderText(QStringLiteral("An MP4 file"));
    file_->setMinimumWidth(char_width(file_, 24));
    browse_ = new QPushButton(QStringLiteral("&Browse…"), this);
    browse_->setToolTip(QStringLiteral("Chooses the MP4 file"));
    browse_->setObjectName(QStringLiteral("every_browse"));
    file_row->addWidget(file_, 1);
    file_row->addWidget(browse_);
    form->addRow(file_choice_, file_row);

    template_ = new QLineEdit(QLatin1String(DEFAULT_CHAPTER_NAME_TEMPLATE), this);
    template_->setObjectName(QStringLiteral("every_template"));
    template_->setToolTip(template_tooltip());
    form->addRow(QStringLiteral("&Names:"), template_);
    template_note_ = note_label(this);
    template_note_->setObjectName(QStringLiteral("every_template_note"));
    form->addRow(QString(), template_note_);
    add_buttons(form);

    // Typing into a field chooses it.
    connect(length_, &QLineEdit::textEdited, typed_choice_, [this] { typed_choice_->setChecked(true); });
    // textEdited fires for the user's typing but not for setText, so code that fills a field has
    // to check the matching choice itself, as browse_file does.
    connect(file_, &QLineEdit::textEdited, file_choice_, [this] { file_choice_->setChecked(true); });
    connect(browse_, &QPushButton::clicked, this, &EveryDialog::browse_file);
    for (QSpinBox *box : {minutes_, seconds_})
        connect(box, &QSpinBox::valueChanged, this, &EveryDialog::update_state);
    // textChanged, unlike textEdited above, also catches text set by code, such as a path from the
    // file dialog.
    for (QLineEdit *field : {length_, file_, template_})
        connect(field, &QLineEdit::textChanged, this, &EveryDialog::update_state);
    // Watching one of the two is enough: as they are exclusive, each switch toggles this one as
    // well.
    connect(typed_choice_, &QRadioButton::toggled, this, &EveryDialog::update_state);
    update_state();
}

qint64 EveryDialog::interval_ms() const
{
    // Widened to 64 bits before multiplying. 5 min 0 s gives 300 s and so 300000 ms.
    return (qint64(minutes_->value()) * 60 + seconds_->value()) * 1000;
}

std::optional<qint64> EveryDialog::typed_length_ms() const
{
    // Text left in the length field counts for nothing while the file is chosen, so this and
    // mp4_file() never both give a value.
    if (!typed_choice_->isChecked())
        return std::nullopt;
    return time_to_ms(length_->text());
}

QString EveryDialog::mp4_file() const
{
    // Empty also when the file is chosen but its field is blank or holds only spaces, which keeps
    // OK disabled.
    return file_choice_->isChecked() ? file_->text().trimmed() : QString();
}

QString EveryDialog::name_template() const
{
    return template_->text();
}

void EveryDialog::browse_file()
{
    const QString chosen =
        dialogs().open_file(this, QStringLiteral("Select an MP4 file for its length"), MP4_FILTERS);
    // An empty path means nothing was chosen; field and choice stay as they were.
    if (chosen.isEmpty())
        return;
    // This already runs update_state, possibly while the typed length is still the choice.
    // Checking the file's choice next toggles the other one and runs it again, so the last run
    // sees both changes.
    file_->setText(chosen);
    file_choice_->setChecked(true);
}

void EveryDialog::update_state()
{
    // An empty refusal means the template is accepted, and setting it as the note clears an older
    // complaint.
    const QString refusal = name_template_refusal(template_->text());
    template_note_->setText(refusal);
    // value_or(0) lets one comparison turn away both a length that does not read and a length of
    // zero. For a file only the presence of a path is checked; the file itself is opened after OK.
    const bool length_given = typed_choice_->isChecked() ? typed_length_ms().value_or(0) > 0
                                                         : !mp4_file().isEmpty();
    set_ok_enabled(interval_ms() > 0 && length_given && refusal.isEmpty());
}

// Rename

RenameDialog::RenameDialog(const ChapterList &chapters, const QList<int> &selected_rows,
                           QWidget *parent)
    : ToolDialog(QStringLiteral("Rename Chapters"), parent), chapters_(chapters),
      selected_rows_(selected_rows)
{
    auto *form = new QFormLayout(this);
    template_ = new QLineEdit(QLatin1String(DEFAULT_CHAPTER_NAME_TEMPLATE), this);
    template_->setObjectName(QStringLiteral("rename_template"));
    template_->setToolTip(template_tooltip());
    template_->setMinimumWidth(char_width(template_, 24));
    form->addRow(QStringLiteral("&Names:"), template_);
    template_note_ = note_label(this);
    template_note_->setObjectName(QStringLiteral("rename_template_note"));
    form->addRow(QString(), template_note_);
    scope_ = new QComboBox(this);
    scope_->setObjectName(QStringLiteral("rename_scope"));
    scope_->addItem(QStringLiteral("All chapters"), int(ToolScope::All));
    if (!selected_rows_.isEmpty()) {
        scope_->addItem(QStringLiteral("The selected chapters"), int(ToolScope::Selected));
        // As in Shift, a selection makes its own entry the starting choice.
        scope_->setCurrentIndex(1);
    }
    form->addRow(QStringLiteral("&Chapters:"), scope_);
    add_buttons(form);

    connect(template_, &QLineEdit::textChanged, this, &RenameDialog::update_state);
    // The scope decides which chapter serves as the example, so the note must be rewritten when it
    // changes.
    connect(scope_, &QComboBox::currentIndexChanged, this, &RenameDialog::update_state);
    update_state();
}

QString RenameDialog::name_template() const
{
    return template_->text();
}

ToolScope RenameDialog::scope() const
{
    return ToolScope(scope_->currentData().toInt());
}

void RenameDialog::update_state()
{
    const QString refusal = name_template_refusal(template_->text());
    if (!refusal.isEmpty()) {
        template_note_->setText(refusal);
    } else {
        // The first chapter of the scope, as it would be named.
        const int first = scope() == ToolScope::Selected && !selected_rows_.isEmpty()
                              ? selected_rows_.first()
                              : 0;
        // The example is always numbered 1, even when its chapter stands further down: with rows 4
        // and 7 selected, it is the chapter in row 4 under number 1. For an empty list, 0 < 0
        // fails and the note stays blank.
        template_note_->setText(
            first < chapters_.size()
                ? QStringLiteral("For example: %1")
                      .arg(format_chapter_name(template_->text(), 1, chapters_[first]))
                : QString());
    }
    // An empty list disables OK even with a good template, as there is nothing to rename.
    set_ok_enabled(refusal.isEmpty() && !chapters_.isEmpty());
}

} // namespace sorvane
