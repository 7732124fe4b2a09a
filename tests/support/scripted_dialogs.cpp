/*
 * Stands in for the program's dialogs in tests by recording each request and replying from a
 * script instead of opening a window. Each dialog method appends a record to calls_, runs on_call
 * if it is set, and then, if it needs a reply, takes the front of the shared answers_ queue
 * through next_answer(). Messages take nothing from the queue. Answers must therefore be scripted
 * in the order the program asks, whatever the kind of dialog.
 */
#include "scripted_dialogs.h"

#include "core/formats/chapter_reading.h"
#include "gui/creator/import_preview_dialog.h"

#include <QStringList>

namespace sorvane::testing {

ScriptedDialogs::ScriptedDialogs()
{
    set_dialogs(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Clears the installed dialogs rather than restoring an earlier object, so lifetimes of two
    // instances should not overlap.
    set_dialogs(nullptr);
}

QString ScriptedDialogs::summary() const
{
    // An error and then a folder dialog give "error[Open]: Bad file | folder[Pick]: "; file
    // dialogs carry no text, so nothing follows their colon.
    QStringList parts;
    for (const DialogCall &call : calls_)
        parts << QStringLiteral("%1[%2]: %3").arg(call.kind, call.title, call.text);
    return parts.join(QStringLiteral(" | "));
}

QVariant ScriptedDialogs::next_answer()
{
    // An empty queue yields an invalid QVariant, which callers turn into their own cancel value.
    // The kind of answer is not checked here, so a misplaced one is consumed and converted by
    // whichever dialog asks next.
    if (answers_.isEmpty()) {
        ++unexpected_;
        return QVariant();
    }
    return answers_.takeFirst();
}

void ScriptedDialogs::show_error(QWidget *, const QString &title, const QString &text)
{
    // The braces fill DialogCall by position, so a field added or moved in the struct means
    // changing every such list here.
    calls_.append({QStringLiteral("error"), title, text, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
}

void ScriptedDialogs::show_error_details(QWidget *, const QString &title, const QString &text,
                                         const QString &details)
{
    calls_.append({QStringLiteral("error"), title, text, {}, {}, {}, {}, details, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
}

void ScriptedDialogs::show_warning(QWidget *, const QString &title, const QString &text)
{
    calls_.append({QStringLiteral("warning"), title, text, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
}

void ScriptedDialogs::show_info(QWidget *, const QString &title, const QString &text)
{
    calls_.append({QStringLiteral("info"), title, text, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
}

bool ScriptedDialogs::ask_yes_no(QWidget *, const QString &title, const QString &text)
{
    calls_.append({QStringLiteral("yes_no"), title, text, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    // The hook runs before the answer is taken, so it can still script the reply to this very
    // call.
    if (on_call)
        on_call(calls_.last());
    const QVariant answer = next_answer();
    return answer.isValid() && answer.toBool();
}

YesNoCancel ScriptedDialogs::ask_yes_no_cancel(QWidget *, const QString &title,
                                               const QString &text)
{
    calls_.append({QStringLiteral("yes_no_cancel"), title, text, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
    const QVariant answer = next_answer();
    // The enum travels through the queue as an int, so it is cast back here.
    return answer.isValid() ? YesNoCancel(answer.toInt()) : YesNoCancel::Cancel;
}

SaveDiscardCancel ScriptedDialogs::ask_save_discard_cancel(QWidget *, const QString &title,
                                                          const QString &text)
{
    calls_.append({QStringLiteral("save_discard_cancel"), title, text, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
    const QVariant answer = next_answer();
    return answer.isValid() ? SaveDiscardCancel(answer.toInt()) : SaveDiscardCancel::Cancel;
}

int ScriptedDialogs::choose(QWidget *, const QString &title, const QString &text,
                            const QStringList &choices)
{
    calls_.append({QStringLiteral("choose"), title, text, {}, {}, {}, {}, {}, {}, choices, {}, {}});
    if (on_call)
        on_call(calls_.last());
    const QVariant answer = next_answer();
    // -1 means closed without a choice, the same value a test can script with answer_choice(-1).
    return answer.isValid() ? answer.toInt() : -1;
}

QStringList ScriptedDialogs::open_files(QWidget *, const QString &title,
                                        const QList<FileFilter> &filters)
{
    calls_.append({QStringLiteral("open_files"), title, {}, filters, {}, {}, {}, {}, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
    // An invalid answer converts to an empty list, which is the cancelled result; a single path
    // from answer_file() becomes a list of one.
    return next_answer().toStringList();
}

QString ScriptedDialogs::choose_folder(QWidget *, const QString &title)
{
    calls_.append({QStringLiteral("folder"), title, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
    return next_answer().toString();
}

QString ScriptedDialogs::open_file(QWidget *, const QString &title,
                                   const QList<FileFilter> &filters)
{
    calls_.append({QStringLiteral("open"), title, {}, filters, {}, {}, {}, {}, {}, {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
    return next_answer().toString();
}

QString ScriptedDialogs::save_file(QWidget *, const QString &title, const QString &initial_dir,
                                   const QString &initial_name, const QString &default_extension,
                                   const QList<FileFilter> &filters, QString *chosen_filter)
{
    // The filter is copied before the answer can overwrite *chosen_filter, so the record keeps the
    // one selected on opening.
    calls_.append({QStringLiteral("save"), title, {}, filters, initial_dir, initial_name,
                   default_extension, {}, chosen_filter ? *chosen_filter : QString(), {}, {}, {}});
    if (on_call)
        on_call(calls_.last());
    const QVariant answer = next_answer();
    // answer_save() queues a {path, filter} list, while answer_file() queues a plain string and
    // leaves *chosen_filter untouched. The path is returned as scripted, without default_extension
    // being added.
    if (answer.typeId() == QMetaType::QStringList) {
        const QStringList pair = answer.toStringList();
        if (chosen_filter)
            *chosen_filter = pair.value(1);
        return pair.value(0);
    }
    return answer.toString();
}

bool ScriptedDialogs::preview_import(QWidget *, ChapterFileRead &read)
{
    // What the dialog would show first, as it shows it.
    const ChapterFileRead shown = preview_reading(read);
    DialogCall call;
    call.kind = QStringLiteral("preview");
    call.title = QStringLiteral("Import Preview");
    // Only an ambiguous refusal is recorded as text; for any other refusal the text stays empty.
    if (read.refusal && read.refusal->kind == ChapterTextRefusal::Kind::Ambiguous)
        call.text = read.refusal->text;
    for (const ChapterFormat format : shown.readable_as)
        call.choices.append(chapter_format_info(format).name);
    if (shown.format)
        call.format = chapter_format_info(*shown.format).name;
    call.lines = shown.lines;
    calls_.append(call);
    if (on_call)
        on_call(calls_.last());
    const QVariant answer = next_answer();
    // -2 is cancel, -1 accepts the reading shown, and 0 or more is a ChapterFormat. A missing
    // answer, or one that is not a map, gives an empty map and so falls back to -2. Cancelling
    // leaves read unchanged.
    const int chosen = answer.toMap().value(QStringLiteral("preview"), -2).toInt();
    if (chosen == -2)
        return false;
    // Choosing the format already shown skips the reread and is accepted like -1. If shown has no
    // format, the comparison is true for any chosen one.
    if (chosen >= 0 && shown.format != ChapterFormat(chosen)) {
        if (!shown.readable_as.contains(ChapterFormat(chosen))) {
            // Here unexpected_ rises although an answer was taken from the queue.
            ++unexpected_; // the dialog offers no such format
            return false;
        }
        read = reread_as(shown, ChapterFormat(chosen));
        return true;
    }
    read = shown;
    return true;
}

} // namespace sorvane::testing
