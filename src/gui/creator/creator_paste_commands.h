#pragma once

#include "core/chapters/chapter.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;

namespace sorvane {

class ChapterDocument;
class CreatorContext;

// The Creator's list and the world outside, over its chapter document:
// pasted lists, chapters taken from the Extractor, and "Check…" (what
// YouTube and MP4 files make of the list, with its fixes).
class CreatorPasteCommands : public QObject {
    Q_OBJECT
public:
    CreatorPasteCommands(ChapterDocument *document, CreatorContext &context,
                         QObject *parent = nullptr);

    // Ctrl+V: a copied list in any chapter format goes into the list as a
    // load does; a plain list of names renames the chapters in order (asked
    // first).
    void paste_chapters(const QString &text);
    // Chapters found elsewhere (the Extractor's "Edit in Creator"), put into
    // the list as a load puts a file's: one step, replace or append asked.
    void take_chapters(const ChapterList &chapters, const QString &from);
    // "Check…": a dialog (not modal, CheckDialog) listing what YouTube and MP4
    // files make of the list, with a button per obvious fix, each shown
    // before it applies (then one undo step). One at a time: a second call
    // raises the open one.
    QDialog *open_check_dialog();

private:
    ChapterDocument *document_;
    CreatorContext &context_;
    QPointer<QDialog> check_dialog_;
};

} // namespace sorvane
