#pragma once

// What the Creator's commands (file, paste, time tools, MP4) need of the
// tab: the window their questions belong to, the rows selected in the list,
// and the status line. The tab gives them this much and no more.

#include "core/chapters/chapter.h"
#include "core/formats/chapter_format.h"

#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace sorvane {

class ChapterDocument;

class CreatorContext {
public:
    // The parent of the commands' dialogs and message boxes (the tab).
    virtual QWidget *dialog_parent() const = 0;
    // The rows selected in the list, in order.
    virtual QList<int> selected_rows() const = 0;
    // The chapter that "Go to Chapter" and the nudge work on: the current
    // row when it is selected, else the first selected one.
    virtual std::optional<int> chosen_row() const = 0;
    // Makes row the one selected (and current), shown in the list.
    virtual void select_row(int row) = 0;
    // Selects rows, the first one current and shown; none clears the selection.
    virtual void select_rows(const QList<int> &rows) = 0;
    // No row current, none selected (the rows selected went).
    virtual void clear_selection() = 0;
    // True while an editor is open over a cell of the list.
    virtual bool is_editing() const = 0;
    virtual void set_status(const QString &text) = 0;
    // The status line itself, for a job that writes its steps there.
    virtual QLabel *status_line() const = 0;

protected:
    ~CreatorContext() = default;
};

// Puts entries read from a file (or pasted, or taken from the Extractor)
// into the document as one step: in place of an empty list, else as the
// user answers (replace, append or cancel: false). A name that an MP4 file
// cannot hold refuses the whole (an error box). With file, a replaced list
// is that file's content: nothing unsaved.
bool put_into_list(ChapterDocument &document, CreatorContext &context,
                   const ChapterList &entries, const QString &step_name,
                   const std::optional<QString> &file,
                   const ChapterSource &source = ChapterSource());

// The media the list is for: its length read and put into the document, the
// status line saying what came of it.
void put_media_file(ChapterDocument &document, CreatorContext &context, const QString &path);

} // namespace sorvane
