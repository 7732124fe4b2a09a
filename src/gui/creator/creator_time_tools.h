#pragma once

#include "core/chapters/chapter_tools.h"
#include "gui/creator/time_tool_dialogs.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace sorvane {

class CaptureGroup;
class ChapterDocument;
class CreatorContext;

// The Creator's time tools over its chapter document: Shift, Fix Drift,
// Chapters Every, Rename, the nudge, and "Go to Chapter", which sends the
// player (through the capture group) to a chapter. Each edit is one undo
// step; a refused one shows why in an error box and changes nothing. The
// selection follows the chapters.
class CreatorTimeTools : public QObject {
    Q_OBJECT
public:
    CreatorTimeTools(ChapterDocument *document, CreatorContext &context, CaptureGroup *capture,
                     QObject *parent = nullptr);

    // The tools' dialogs, each made filled in from the list and its
    // selection, owned by the context's window; OK runs the tool below with
    // what the dialog holds.
    ShiftDialog *shift_dialog();
    DriftDialog *drift_dialog();
    EveryDialog *every_dialog();
    RenameDialog *rename_dialog();

    // Shift by amount_text (parse_time_amount).
    void shift_chapters_by(const QString &amount_text, ToolScope scope);
    void fix_drift_between(DriftPoint first, DriftPoint second);
    // Chapters every interval up to length; with a list that has chapters,
    // asks whether they replace it or join it.
    void add_chapters_every(qint64 interval_ms, qint64 length_ms, const QString &name_template);
    // The same up to the length of an MP4 file, read in process off the
    // window's thread.
    QCoro::Task<> add_chapters_every_in_file(qint64 interval_ms, QString mp4_file,
                                             QString name_template);
    void rename_from_template(const QString &name_template, ToolScope scope);
    // "Go to Chapter": the player to the chosen chapter's time, as the list
    // shows it.
    QCoro::Task<> go_to_chapter();
    // Moves the chosen chapter by amount_ms, keeping it selected; with
    // "Follow in player" ticked and the player answering, the player follows.
    QCoro::Task<> nudge_chosen(qint64 amount_ms);

private:
    // Puts an edit of a tool into the list as one undo step, selecting where
    // the rows went (or shows its refusal); true when it was made.
    bool apply_edit(const ChapterEdit &edit, const QList<int> &selected_before,
                    const QString &step_name);

    ChapterDocument *document_;
    CreatorContext &context_;
    CaptureGroup *capture_;
};

} // namespace sorvane
