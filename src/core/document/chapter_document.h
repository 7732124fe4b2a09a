#pragma once

#include "core/chapters/chapter.h"
#include "core/files/failure.h"
#include "core/formats/chapter_format.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QTimer;
class QUndoStack;

namespace sorvane {

class ChapterRecovery;

// The media a chapter list is for: the file and, when it could be read, its
// length.
struct ChapterMedia {
    QString path;
    std::optional<qint64> length_ms;

    friend bool operator==(const ChapterMedia &, const ChapterMedia &) = default;
};

// The Creator's chapter list as a document: the chapters, the chapter file
// they belong to and its format, the media they are for, the undo stack and
// the recovery file. Every change of the list goes through it and is one undo
// step; whether the list differs from what was last loaded or saved is the
// undo stack's clean state. It knows no widget: the Creator's list model
// presents it, its tab edits it, and its tests need no window.
//
// The primitive changes are told before and after (about_to_insert,
// inserted, …), in the order a list model has to tell its views.
class ChapterDocument final : public QObject {
    Q_OBJECT
public:
    explicit ChapterDocument(QObject *parent = nullptr);
    ~ChapterDocument() override;

    const ChapterList &chapters() const { return chapters_; }
    QUndoStack *undo_stack() const { return undo_stack_; }
    // The chapter file the list belongs to: the one it was last loaded from
    // or saved to, as far as the undo steps since then leave it.
    const std::optional<QString> &file() const { return file_; }
    // The format of that file as it was read or written (nothing when the
    // list belongs to no file, or its format is not known).
    const std::optional<ChapterFormat> &format() const { return source_.format; }
    // That file as it was last read or written, for writing it back: what
    // lies outside the chapters and what each chapter's origin refers to
    // (null when the list belongs to no file read or written).
    const ChapterSource &source() const { return source_; }
    // The media the list is for, if one was named.
    const std::optional<ChapterMedia> &media() const { return media_; }
    void set_media(const std::optional<ChapterMedia> &media);
    // The media file at path, its length read with the MP4 reader (unknown
    // when it does not read).
    void set_media_file(const QString &path);
    // The media's length, when one is known.
    std::optional<qint64> media_length_ms() const;
    // The rows of chapters that start at or after the end of the media.
    QList<int> rows_past_end() const;
    bool is_past_end(int row) const;

    // Whether writing the list to path in format writes it back into the
    // file it was read from (write_chapters_back: only what changed is
    // rewritten): the list belongs to path, and its source is that file as
    // read in that format.
    bool writes_back(const QString &path, ChapterFormat format) const;
    // The question to ask before save_to(path, format, true) when it writes
    // back and an edit has no place in the file, which is then written
    // afresh (write_back_question); empty otherwise.
    QString write_back_question(const QString &path, ChapterFormat format) const;

    // Writes the list to path in format and makes it belong to that file:
    // with back, into the file it was read from when it writes back there
    // (write_chapters_back: the file's line ends kept), anew otherwise
    // (write_chapters_as, with line_end); the last chapter ends with the
    // media when its length is known. The file written, read back, is the
    // source of the next write back. The failure, if the write failed
    // (nothing changes then).
    MaybeFailure save_to(const QString &path, ChapterFormat format, bool back,
                         const QString &line_end);

    // True while the list differs from what was last loaded or saved.
    bool is_modified() const;
    // The list was written to path in format: it belongs to that file and
    // is unmodified.
    void mark_saved(const QString &path, std::optional<ChapterFormat> format = std::nullopt);
    // The same, with the file as read back after writing it: when it holds
    // the list as it is, its chapters (with their origins in the new file)
    // take the place of the list's without an undo step, and the source is
    // the new file's. Otherwise as mark_saved.
    void mark_saved(const QString &path, const ChapterSource &written,
                    const ChapterList &read_back);

    // A fresh start with chapters, as given: no undo step, nothing modified.
    void reset(const ChapterList &chapters, const std::optional<QString> &file = std::nullopt,
               std::optional<ChapterFormat> format = std::nullopt);

    // Why a name cannot be a chapter's name, or an empty text: an empty
    // name, or one longer than an MP4 file holds (checked without encoding a
    // long name twice; a name of megabytes is refused at once).
    static QString name_refusal(const QString &name);
    // The first of names that a chapter cannot have, with why (a blank one
    // passes: a chapter file may hold unnamed chapters); nothing when each
    // can be one.
    struct RefusedName {
        qsizetype index = -1;
        QString refusal;
    };
    static std::optional<RefusedName> first_refused_name(const QStringList &names);

    // The changes, each one undo step. A change that changes nothing is no
    // step. Inserts a chapter after those of its time or earlier; returns its
    // row.
    int add(const Chapter &chapter);
    // Removes the rows (in any order; rows out of range are left out).
    void remove_rows(QList<int> rows);
    void clear();
    // A new name for a row; false when the row does not exist or the name is
    // the one it has.
    bool set_name(int row, const QString &name);
    // The fields beyond time and name of a row (end, URL, image, hidden) as
    // chapter holds them; its time and name stay. False when nothing changed.
    bool set_fields(int row, const Chapter &chapter);
    // A new time for a row (a canonical chapter time); the chapter moves to
    // its place in time order. Its new row, or nothing when nothing changed.
    std::optional<int> set_time(int row, const QString &time);
    // The chapters renamed in order with names, as many as there are of
    // both, one undo step under step_name; how many were renamed.
    qsizetype rename_in_order(const QStringList &names, const QString &step_name);
    // The whole list at once (load, append, shift, generate, import), under
    // the step's name; with file, the list then belongs to *file (a load) or
    // to none (an append); a load gives the file's source with it.
    void replace(const ChapterList &chapters, const QString &step_name,
                 const std::optional<std::optional<QString>> &file = std::nullopt,
                 const ChapterSource &source = ChapterSource());

    // entries joined to the list in time order (a chapter of the list first
    // at equal times), one undo step; the merged list is neither file's: it
    // belongs to none, so that Save asks for a name instead of writing it
    // into the file appended.
    void append(const ChapterList &entries, const QString &step_name);

    // Keeps the list in recovery while it is modified, a moment after each
    // change (nothing: no recovery file).
    void set_recovery(ChapterRecovery *recovery);
    ChapterRecovery *recovery() const { return recovery_; }
    // Writes or removes the recovery file now, as the list stands.
    void update_recovery();
    // The list is given up on purpose: its recovery file goes.
    void discard_recovery();

signals:
    void modified_changed(bool modified);
    // The file or the format changed.
    void file_changed();
    void media_changed();
    void about_to_insert(int row);
    void inserted(int row);
    void about_to_remove(int row);
    void removed(int row);
    // A chapter moves from row from to row to (the row it ends on).
    void about_to_move(int from, int to);
    void moved(int from, int to);
    void chapter_changed(int row);
    void about_to_reset();
    void was_reset();

private:
    friend class ChapterDocumentStep;
    // The primitive changes the undo steps make.
    void insert_at(int row, const Chapter &chapter);
    void remove_at(int row);
    void move_and_set(int from, int to, const Chapter &chapter);
    void set_all(const ChapterList &chapters, const std::optional<QString> &file,
                 const ChapterSource &source);

    ChapterList chapters_;
    std::optional<QString> file_;
    ChapterSource source_;
    std::optional<ChapterMedia> media_;
    QUndoStack *undo_stack_ = nullptr;
    ChapterRecovery *recovery_ = nullptr;
    QTimer *recovery_timer_ = nullptr;
};

// The row a chapter of this time takes when it joins chapters in time order:
// after every chapter of the same time or earlier.
int row_for_time(const ChapterList &chapters, qint64 milliseconds);

} // namespace sorvane
