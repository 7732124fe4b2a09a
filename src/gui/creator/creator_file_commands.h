#pragma once

#include "core/formats/chapter_format.h"
#include "core/settings/recent_files.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

class ChapterDocument;
class CreatorContext;

// The Creator's file commands over its chapter document: "Load from TXT",
// "Save to TXT" (Save As), "Overwrite", Save (Ctrl+S), Open Recent, the
// question about unsaved changes, a list kept from a run that crashed, the
// media the list is for, and Copy and Cut as text. Each talks to the user
// through the dialog seam, parented to the context's window.
class CreatorFileCommands : public QObject {
    Q_OBJECT
public:
    CreatorFileCommands(ChapterDocument *document, CreatorContext &context,
                        QObject *parent = nullptr);

    // The chapter files last loaded or saved, newest first (at most 10),
    // kept between runs; "Open Recent" lists them.
    QStringList recent_files() const { return recent_.paths(); }
    // Loads one of the recent files; one no longer there leaves the list.
    void open_recent(const QString &path);

    // Asks for a chapter file and loads it.
    void load_from_txt();
    // Reads path and puts it into the list: a format other than Sorvane's own
    // is shown in the import preview first.
    void load_file(const QString &path);
    // Save As: asks for a file name and a format.
    void save_to_txt();
    // Writes the list back into its file, in the file's format.
    void overwrite_txt();
    // Ctrl+S: to the current file, otherwise as Save As. True when written.
    bool save();

    // Before the window closes: with unsaved changes, asks whether to save
    // them. True when the window may close (nothing unsaved, saved, or
    // discarded); false on Cancel or when the save did not happen.
    bool confirm_close();
    // After a crash: offers a list that an earlier run kept and never saved.
    void offer_recovered_list();

    // The media the list is for: reads its length with the MP4 reader and
    // puts both into the document (a length that does not read is left
    // unknown, and the status line says why). "Media…" asks for the file.
    void set_media_file(const QString &path);
    void choose_media();

    // Ctrl+C: the selected chapters to the clipboard, in Sorvane's own format
    // or in format ("Copy As"); the text copied (empty: nothing selected).
    QString copy_chapters(std::optional<ChapterFormat> format = std::nullopt);
    // Ctrl+X: copies the selected chapters, then deletes them (one undo step).
    void cut_chapters();

signals:
    // The recent files changed (a load, a save, one gone).
    void recent_changed();

private:
    // A chapter file was loaded or saved: it heads the recent files.
    void remember_recent(const QString &path);
    // Writes the list to path in format; false after an error box or a No.
    bool write_list(const QString &path, bool overwrite, ChapterFormat format);

    ChapterDocument *document_;
    CreatorContext &context_;
    RecentFiles recent_{QStringLiteral("creator/recent_files")};
};

} // namespace sorvane
