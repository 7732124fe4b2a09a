/*
 * Turns edits of the chapter list into undo commands on a QUndoStack, whose redo and undo call
 * back into four private primitives that change the list and emit the signals around the change.
 * Pushing a command runs its redo at once, so an editing method works out rows and before/after
 * values, pushes, and finds the list already changed when push returns. Only reset and mark_saved
 * alter the list without a step. The stack's clean state is the modified flag, and its index and
 * clean signals restart a timer that keeps or discards the recovery file. Placing a chapter by
 * time counts an unreadable time as 0.
 */
#include "core/document/chapter_document.h"

#include "core/chapters/chapter_recovery.h"
#include "core/chapters/chapter_time.h"
#include "core/chapters/chapter_tools.h"
#include "core/files/text_save.h"
#include "core/formats/chapter_reading.h"
#include "core/formats/chapter_writing.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_chapter_rules.h"

#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace sorvane {

namespace {

// How long the list waits after a change before it is kept for recovery.
constexpr int RECOVERY_DELAY_MS = 500;

} // namespace

// One undo step on the list. Each keeps what it needs to go both ways; lists
// are shared with the document until one side changes, so a step over the
// whole list costs no copy.
class ChapterDocumentStep : public QUndoCommand {
public:
    ChapterDocumentStep(ChapterDocument *document, const QString &name)
        : QUndoCommand(name), document_(document)
    {
    }

protected:
    // Not owned. It stays valid for the life of a step because the document deletes its stack, and
    // the steps with it, in its own destructor.
    ChapterDocument *document_;
    // The document befriends this base class alone, and friendship is not inherited, so the
    // concrete steps reach the private primitives through these forwards.
    void insert_at(int row, const Chapter &c) { document_->insert_at(row, c); }
    void remove_at(int row) { document_->remove_at(row); }
    void move_and_set(int from, int to, const Chapter &c) { document_->move_and_set(from, to, c); }
    void set_all(const ChapterList &list, const std::optional<QString> &file,
                 const ChapterSource &source)
    {
        document_->set_all(list, file, source);
    }
};

namespace {

class AddStep final : public ChapterDocumentStep {
public:
    AddStep(ChapterDocument *document, int row, const Chapter &chapter)
        : ChapterDocumentStep(document, QStringLiteral("Add")), row_(row), chapter_(chapter)
    {
    }
    // The stored row needs no adjusting: the stack undoes and redoes in strict order, so the list
    // is again as it was when the step was made.
    void redo() override { insert_at(row_, chapter_); }
    void undo() override { remove_at(row_); }

private:
    int row_;
    Chapter chapter_;
};

// One chapter changed in place, possibly moved to another row.
class EditStep final : public ChapterDocumentStep {
public:
    EditStep(ChapterDocument *document, const QString &name, int from, const Chapter &before,
             int to, const Chapter &after)
        : ChapterDocumentStep(document, name), from_(from), to_(to), before_(before), after_(after)
    {
    }
    // to_ is the row the chapter ends on, counted with the chapter already taken out of from_.
    // That makes the move symmetric, and undo is the same call with the rows swapped and the old
    // chapter.
    void redo() override { move_and_set(from_, to_, after_); }
    void undo() override { move_and_set(to_, from_, before_); }

private:
    int from_, to_;
    Chapter before_, after_;
};

// The whole list (and the file it belongs to) replaced.
class ReplaceStep final : public ChapterDocumentStep {
public:
    // File and source travel with the chapters, so undoing a load also gives back the file the
    // list belonged to before and what is needed to write back into it.
    struct State {
        ChapterList chapters;
        std::optional<QString> file;
        ChapterSource source;
    };
    ReplaceStep(ChapterDocument *document, const QString &name, State before, State after)
        : ChapterDocumentStep(document, name), before_(std::move(before)), after_(std::move(after))
    {
    }
    void redo() override { set_all(after_.chapters, after_.file, after_.source); }
    void undo() override { set_all(before_.chapters, before_.file, before_.source); }

private:
    State before_, after_;
};

// Rows removed: kept with their places, put back in ascending order.
class RemoveStep final : public ChapterDocumentStep {
public:
    RemoveStep(ChapterDocument *document, QList<std::pair<int, Chapter>> removed)
        : ChapterDocumentStep(document, QStringLiteral("Delete")), removed_(std::move(removed))
    {
    }
    void redo() override
    {
        // From the last row to the first, so that a removal does not shift the rows still to go:
        // for rows 1 and 3, row 3 goes first and row 1 is still row 1.
        for (auto it = removed_.crbegin(); it != removed_.crend(); ++it)
            remove_at(it->first);
    }
    void undo() override
    {
        // Ascending, each row is right at the moment of its insert, because the removed rows
        // before it are already back.
        for (const auto &[row, chapter] : removed_)
            insert_at(row, chapter);
    }

private:
    QList<std::pair<int, Chapter>> removed_; // ascending rows
};

} // namespace

// A binary search, so the list must be sorted by time. With times of 0, 60000, 60000 and 90000 ms,
// 60000 gives row 3, behind both equals.
int row_for_time(const ChapterList &chapters, qint64 milliseconds)
{
    // The list is kept in time order: the first row of a later time.
    const auto place = std::upper_bound(
        chapters.cbegin(), chapters.cend(), milliseconds, [](qint64 ms, const Chapter &chapter) {
            return ms < time_to_ms(chapter.time).value_or(0);
        });
    return int(place - chapters.cbegin());
}

ChapterDocument::ChapterDocument(QObject *parent)
    : QObject(parent), undo_stack_(new QUndoStack(this)), recovery_timer_(new QTimer(this))
{
    connect(undo_stack_, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit modified_changed(!clean); });
    // The recovery file follows the list while it is modified.
    recovery_timer_->setObjectName(QStringLiteral("recovery_timer"));
    // Starting a running timer restarts it, so a burst of edits leads to one write, after the last
    // of them.
    recovery_timer_->setSingleShot(true);
    recovery_timer_->setInterval(RECOVERY_DELAY_MS);
    // The overload without arguments is picked on purpose: start(int) would take the stack's index
    // as the interval in milliseconds.
    connect(undo_stack_, &QUndoStack::indexChanged, recovery_timer_, qOverload<>(&QTimer::start));
    // A save moves the clean mark but not the index, so this connection is what gets the recovery
    // file discarded after it.
    connect(undo_stack_, &QUndoStack::cleanChanged, recovery_timer_, qOverload<>(&QTimer::start));
    connect(recovery_timer_, &QTimer::timeout, this, &ChapterDocument::update_recovery);
}

ChapterDocument::~ChapterDocument()
{
    // The steps refer to the document: they go first, without touching it.
    undo_stack_->blockSignals(true);
    // Left to QObject, the stack would be deleted as a child only after the document's own members
    // are gone. Deleting it here also takes it off the list of children, so it is not deleted
    // twice.
    delete undo_stack_;
    undo_stack_ = nullptr;
}

void ChapterDocument::set_media(const std::optional<ChapterMedia> &media)
{
    if (media == media_)
        return;
    media_ = media;
    emit media_changed();
}

void ChapterDocument::set_media_file(const QString &path)
{
    ChapterMedia media{path, std::nullopt};
    // When the read fails the path is still kept, with no length; the checks against the end of
    // the media then find nothing.
    if (const Result<Mp4ChapterFile> read = read_mp4_chapters(path))
        media.length_ms = read->duration_ms;
    set_media(media);
}

std::optional<qint64> ChapterDocument::media_length_ms() const
{
    return media_ ? media_->length_ms : std::nullopt;
}

bool ChapterDocument::is_past_end(int row) const
{
    const std::optional<qint64> length = media_length_ms();
    if (!length || row < 0 || row >= chapters_.size())
        return false;
    const std::optional<qint64> start = time_to_ms(chapters_[row].time);
    // The end itself counts as past: with a length of 60000 ms, a start at 60000 is past the end
    // and one at 59999 is not. A time that does not read is never past it.
    return start && *start >= *length;
}

QList<int> ChapterDocument::rows_past_end() const
{
    QList<int> rows;
    if (!media_length_ms())
        return rows;
    for (int row = 0; row < chapters_.size(); ++row)
        if (is_past_end(row))
            rows.append(row);
    return rows;
}

bool ChapterDocument::writes_back(const QString &path, ChapterFormat format) const
{
    // Paths are compared as text, so another spelling of the same file's path does not count as
    // that file.
    return !source_.isNull() && source_.format == format && file_ == path;
}

QString ChapterDocument::write_back_question(const QString &path, ChapterFormat format) const
{
    if (!writes_back(path, format))
        return QString();
    // These options must match the ones save_to uses for a write back, or the question would be
    // about a different output from the one written.
    ChapterWriteOptions options;
    options.line_end = source_.line_end;
    options.media_length_ms = media_length_ms();
    // Qualified because the member function of the same name hides the free one.
    return sorvane::write_back_question(source_, chapters_, options);
}

MaybeFailure ChapterDocument::save_to(const QString &path, ChapterFormat format, bool back,
                                     const QString &line_end)
{
    ChapterWriteOptions options;
    options.line_end = line_end;
    // The last chapter ends with the media, when its length is known.
    options.media_length_ms = media_length_ms();
    // Into the file the list was read from, in its format: only what changed
    // is rewritten, the rest kept as the file has it.
    back = back && writes_back(path, format);
    if (back)
        options.line_end = source_.line_end;
    const QByteArray bytes = back ? write_chapters_back(source_, chapters_, options)
                                  : write_chapters_as(format, chapters_, options);
    // Returning before mark_saved leaves file, source and clean state untouched, so the list still
    // counts as modified after a failed write.
    if (MaybeFailure failure = write_text_file_atomically(path, bytes))
        return failure;
    // Read back, the file written is the source of the next save back.
    const ChapterFileRead written = read_chapters_from_text(QString::fromUtf8(bytes));
    // The bytes are parsed from memory, not read from disk again. The reader finds the format by
    // itself and may settle on another one; the result then cannot serve as source, and only path
    // and format are recorded.
    if (written.ok() && written.format == format) {
        ChapterSource source_written = written.source;
        source_written.format = format;
        mark_saved(path, source_written, written.chapters);
    } else {
        mark_saved(path, format);
    }
    return std::nullopt;
}

bool ChapterDocument::is_modified() const
{
    return !undo_stack_->isClean();
}

void ChapterDocument::mark_saved(const QString &path, std::optional<ChapterFormat> format)
{
    // Compared before the members are overwritten; afterwards there would be no difference left to
    // see.
    const bool changed = file_ != path || source_.format != format;
    file_ = path;
    // Nothing known of the file beyond its format.
    source_ = ChapterSource();
    source_.format = format;
    undo_stack_->setClean();
    if (changed)
        emit file_changed();
}

void ChapterDocument::mark_saved(const QString &path, const ChapterSource &written,
                                 const ChapterList &read_back)
{
    // A file that does not give back the same list, for instance because its format has no place
    // for some field, must not replace what the user has. The list then stays, without a source to
    // write back into.
    if (read_back != chapters_ || written.isNull()) {
        mark_saved(path, written.format);
        return;
    }
    // The same chapters as the user sees them: only their origins change,
    // which no view shows.
    chapters_ = read_back;
    const bool changed = file_ != path || source_.format != written.format;
    file_ = path;
    source_ = written;
    undo_stack_->setClean();
    if (changed)
        emit file_changed();
}

void ChapterDocument::reset(const ChapterList &chapters, const std::optional<QString> &file,
                            std::optional<ChapterFormat> format)
{
    ChapterSource source;
    source.format = format;
    set_all(chapters, file, source);
    // After set_all, the old steps hold rows and lists of the previous content, so none of them
    // may stay to be undone.
    undo_stack_->clear(); // clean from here
}

QString ChapterDocument::name_refusal(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("A chapter name cannot be empty");
    // A name of megabytes says its size in UTF-16 units: encoding it only to
    // count its bytes would cost more than the answer is worth.
    if (name.size() > 4 * MP4_MAX_CHAPTER_NAME_BYTES)
        return QStringLiteral("Chapter name too long: more than %1 characters; an MP4 file "
                              "holds at most %2 bytes in UTF-8")
            .arg(QString::number(4 * MP4_MAX_CHAPTER_NAME_BYTES),
                 QString::number(MP4_MAX_CHAPTER_NAME_BYTES));
    // A UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for two
    // units), so a name of up to a third of the limit surely fits and is not encoded at all.
    if (name.size() * 3 > MP4_MAX_CHAPTER_NAME_BYTES) {
        const qsizetype bytes = name.toUtf8().size();
        if (bytes > MP4_MAX_CHAPTER_NAME_BYTES)
            return QStringLiteral("Chapter name too long: %1 bytes in UTF-8; an MP4 file holds "
                                  "at most %2")
                .arg(QString::number(bytes), QString::number(MP4_MAX_CHAPTER_NAME_BYTES));
    }
    return QString();
}

std::optional<ChapterDocument::RefusedName>
ChapterDocument::first_refused_name(const QStringList &names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].trimmed().isEmpty())
            continue;
        if (QString refusal = name_refusal(names[i]); !refusal.isEmpty())
            return RefusedName{i, std::move(refusal)};
    }
    return std::nullopt;
}

qsizetype ChapterDocument::rename_in_order(const QStringList &names, const QString &step_name)
{
    // Surplus names are ignored and surplus chapters keep theirs: 5 chapters and 3 names give 3.
    // The count includes names equal to the present ones, even when replace then finds nothing to
    // change.
    const qsizetype count = std::min(chapters_.size(), names.size());
    ChapterList renamed = chapters_;
    for (qsizetype i = 0; i < count; ++i)
        renamed[i].name = names[i];
    replace(renamed, step_name);
    return count;
}

int ChapterDocument::add(const Chapter &chapter)
{
    // As an append followed by a stable sort of the whole list: after
    // everything of its time or earlier. A list held in file order (not
    // sorted) is sorted by the same step.
    const qint64 ms = time_to_ms(chapter.time).value_or(0);
    ChapterList sorted = chapters_;
    sort_by_time(sorted);
    const int row = row_for_time(sorted, ms);
    // If sorting changes nothing, a single insert is enough and views get one inserted row instead
    // of a reset. Otherwise the sort and the insert become one whole-list step. The row was found
    // in the sorted list, so it holds for both.
    if (sorted == chapters_) {
        undo_stack_->push(new AddStep(this, row, chapter));
    } else {
        sorted.insert(row, chapter);
        undo_stack_->push(new ReplaceStep(this, QStringLiteral("Add"),
                                          {chapters_, file_, source_}, {sorted, file_, source_}));
    }
    return row;
}

void ChapterDocument::remove_rows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    // RemoveStep needs distinct ascending rows: a row listed twice would also take the chapter
    // that moves up into its place. Rows 3, 1, 3 become 1, 3.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<std::pair<int, Chapter>> removed;
    removed.reserve(rows.size());
    for (const int row : std::as_const(rows))
        if (row >= 0 && row < chapters_.size())
            removed.append({row, chapters_[row]});
    if (removed.isEmpty())
        return;
    // Removing everything goes through one reset instead of a pair of signals per row. The list
    // still belongs to its file.
    if (removed.size() == chapters_.size()) {
        replace(ChapterList(), QStringLiteral("Delete"));
        return;
    }
    undo_stack_->push(new RemoveStep(this, std::move(removed)));
}

void ChapterDocument::clear()
{
    if (!chapters_.isEmpty())
        replace(ChapterList(), QStringLiteral("Clear"));
}

bool ChapterDocument::set_name(int row, const QString &name)
{
    if (row < 0 || row >= chapters_.size() || chapters_[row].name == name)
        return false;
    const Chapter before = chapters_[row];
    Chapter after = before;
    after.name = name;
    undo_stack_->push(new EditStep(this, QStringLiteral("Rename"), row, before, row, after));
    return true;
}

bool ChapterDocument::set_fields(int row, const Chapter &chapter)
{
    if (row < 0 || row >= chapters_.size())
        return false;
    const Chapter before = chapters_[row];
    Chapter after = before;
    after.end = chapter.end;
    after.url = chapter.url;
    after.image = chapter.image;
    after.hidden = chapter.hidden;
    if (after == before)
        return false;
    QString step = QStringLiteral("Edit");
    // One step can change several fields but has one name: the first difference in this order
    // gives it, so hiding a chapter and changing its end together is called "Hide".
    if (after.hidden != before.hidden)
        step = after.hidden ? QStringLiteral("Hide") : QStringLiteral("Show");
    else if (after.end != before.end)
        step = QStringLiteral("Edit End");
    else if (after.url != before.url)
        step = QStringLiteral("Edit URL");
    else if (after.image != before.image)
        step = QStringLiteral("Edit Image");
    undo_stack_->push(new EditStep(this, step, row, before, row, after));
    return true;
}

std::optional<int> ChapterDocument::set_time(int row, const QString &time)
{
    // The texts are compared, not the times, so the same time written differently is still a
    // change.
    if (row < 0 || row >= chapters_.size() || chapters_[row].time == time)
        return std::nullopt;
    const Chapter before = chapters_[row];
    // Its place among the others, as an add of the edited chapter would find it.
    ChapterList others = chapters_;
    // Taking the chapter out first makes the place found below its final row, which is what
    // QList::move expects.
    others.removeAt(row);
    const qint64 ms = time_to_ms(time).value_or(0);
    // Walks back from the end past later times and stops behind equal ones; unlike row_for_time it
    // does not rely on a sorted list. With 0, 10, 20 and 30 s, setting row 1 to 20 s leaves 0, 20,
    // 30; only 30 is later, so the chapter lands on row 2, after the other 20.
    int to = int(others.size());
    while (to > 0 && time_to_ms(others[to - 1].time).value_or(0) > ms)
        --to;
    Chapter after = before;
    after.time = time;
    undo_stack_->push(new EditStep(this, QStringLiteral("Edit Time"), row, before, to, after));
    return to;
}

void ChapterDocument::replace(const ChapterList &chapters, const QString &step_name,
                              const std::optional<std::optional<QString>> &file,
                              const ChapterSource &source)
{
    // Two levels of optional: an absent outer value keeps the present file, while a present outer
    // one holding nothing means the list belongs to no file.
    const std::optional<QString> file_after = file ? *file : file_;
    // A list that belongs to another file (or to none) has no known format
    // until it is read or written.
    const ChapterSource source_after =
        !source.isNull() ? source : file_after == file_ ? source_ : ChapterSource();
    if (same_with_origins(chapters, chapters_) && file_after == file_)
        return;
    undo_stack_->push(new ReplaceStep(this, step_name, {chapters_, file_, source_},
                                      {chapters, file_after, source_after}));
}

void ChapterDocument::append(const ChapterList &entries, const QString &step_name)
{
    ChapterList merged = chapters_;
    // Entries go behind the list's own chapters before the sort, which puts the list's chapter
    // first at equal times.
    merged.append(entries);
    sort_by_time(merged);
    // The nesting is spelled out because a plain nullopt would mean "keep the file" and leave the
    // merged list tied to it.
    replace(merged, step_name, std::optional<std::optional<QString>>(std::optional<QString>()));
}

void ChapterDocument::set_recovery(ChapterRecovery *recovery)
{
    // Not owned: the object must outlive the document's use of it, or be replaced by null here
    // first, as the timer may call it later.
    recovery_ = recovery;
}

void ChapterDocument::update_recovery()
{
    // Called directly, this does the work the pending timeout was for, so that one is dropped.
    recovery_timer_->stop();
    if (!recovery_)
        return;
    // Undoing back to the clean state also ends here with the file discarded, as there is nothing
    // left to recover.
    if (is_modified())
        recovery_->keep(chapters_, file_);
    else
        recovery_->discard();
}

void ChapterDocument::discard_recovery()
{
    // Without the stop, a pending timeout would write the file again for a list that is still
    // modified.
    recovery_timer_->stop();
    if (recovery_)
        recovery_->discard();
}

void ChapterDocument::insert_at(int row, const Chapter &chapter)
{
    emit about_to_insert(row);
    chapters_.insert(row, chapter);
    emit inserted(row);
}

void ChapterDocument::remove_at(int row)
{
    emit about_to_remove(row);
    chapters_.removeAt(row);
    emit removed(row);
}

void ChapterDocument::move_and_set(int from, int to, const Chapter &chapter)
{
    // No move is announced for a chapter that stays in its row; Qt's item models refuse a move of
    // a row onto itself.
    if (from != to)
        emit about_to_move(from, to);
    chapters_.move(from, to);
    // Set before moved is emitted, so a listener that reads the row then already finds the new
    // content.
    chapters_[to] = chapter;
    if (from != to)
        emit moved(from, to);
    emit chapter_changed(to);
}

void ChapterDocument::set_all(const ChapterList &chapters, const std::optional<QString> &file,
                              const ChapterSource &source)
{
    // Taken before the assignments, and announced after the reset is complete, so that listeners
    // of file_changed see list, file and format in agreement.
    const bool file_changes = file != file_ || source.format != source_.format;
    emit about_to_reset();
    chapters_ = chapters;
    file_ = file;
    source_ = source;
    emit was_reset();
    if (file_changes)
        emit file_changed();
}

} // namespace sorvane
