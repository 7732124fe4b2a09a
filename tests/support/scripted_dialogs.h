#pragma once

// Dialogs for tests: every call is recorded, and each question or file dialog
// takes the next answer from the script. A call with no answer scripted is
// recorded as unexpected and answered as cancelled (or No).

#include "core/formats/chapter_format.h"
#include "gui/widgets/dialogs.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace sorvane::testing {

struct DialogCall {
    // "error", "warning", "info", "yes_no", "yes_no_cancel", "save_discard_cancel",
    // "choose", "open", "open_files", "folder", "save"
    QString kind;
    QString title;
    QString text;
    QList<FileFilter> filters;
    QString initial_dir;
    QString initial_name;
    QString default_extension;
    QString details; // "error" with details only
    QString selected_filter; // "save": the filter selected when the dialog opened
    QStringList choices; // "choose"; "preview": the formats offered
    // "preview" only: the format shown first (by name) and what became of
    // each line in it.
    QString format;
    QList<ChapterLineOutcome> lines;
};

class ScriptedDialogs final : public Dialogs {
public:
    // Installs itself for its lifetime.
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers, in the order the program asks.
    void answer_yes_no(bool yes) { answers_.append(QVariant(yes)); }
    void answer_yes_no_cancel(YesNoCancel answer) { answers_.append(QVariant::fromValue(int(answer))); }
    void answer_save_discard_cancel(SaveDiscardCancel answer)
    {
        answers_.append(QVariant::fromValue(int(answer)));
    }
    // The index of the choice; -1 closes the box without one.
    void answer_choice(int index) { answers_.append(QVariant(index)); }
    // An empty path cancels the file dialog (and the folder dialog).
    void answer_file(const QString &path) { answers_.append(QVariant(path)); }
    // A save dialog's answer with the filter the user picked (by its name).
    void answer_save(const QString &path, const QString &filter)
    {
        answers_.append(QVariant(QStringList{path, filter}));
    }
    // An empty list cancels the dialog.
    void answer_files(const QStringList &paths) { answers_.append(QVariant(paths)); }
    // The import preview: OK with the reading shown, OK after choosing
    // another format, or Cancel.
    void answer_preview_ok() { answers_.append(QVariant(QVariantMap{{QStringLiteral("preview"), -1}})); }
    void answer_preview_as(ChapterFormat format)
    {
        answers_.append(QVariant(QVariantMap{{QStringLiteral("preview"), int(format)}}));
    }
    void answer_preview_cancel() { answers_.append(QVariant(QVariantMap{{QStringLiteral("preview"), -2}})); }

    const QList<DialogCall> &calls() const { return calls_; }
    // Calls that found no scripted answer.
    int unexpected() const { return unexpected_; }
    int unused_answers() const { return int(answers_.size()); }
    // Call kinds and titles of all calls joined, for short failure messages.
    QString summary() const;
    // Called with each call as it is made, while the dialog would be open.
    std::function<void(const DialogCall &)> on_call;

    void show_error(QWidget *, const QString &title, const QString &text) override;
    void show_error_details(QWidget *, const QString &title, const QString &text,
                            const QString &details) override;
    void show_warning(QWidget *, const QString &title, const QString &text) override;
    void show_info(QWidget *, const QString &title, const QString &text) override;
    bool ask_yes_no(QWidget *, const QString &title, const QString &text) override;
    YesNoCancel ask_yes_no_cancel(QWidget *, const QString &title, const QString &text) override;
    SaveDiscardCancel ask_save_discard_cancel(QWidget *, const QString &title,
                                              const QString &text) override;
    int choose(QWidget *, const QString &title, const QString &text,
               const QStringList &choices) override;
    QString open_file(QWidget *, const QString &title, const QList<FileFilter> &filters) override;
    QStringList open_files(QWidget *, const QString &title,
                           const QList<FileFilter> &filters) override;
    QString choose_folder(QWidget *, const QString &title) override;
    QString save_file(QWidget *, const QString &title, const QString &initial_dir,
                      const QString &initial_name, const QString &default_extension,
                      const QList<FileFilter> &filters, QString *chosen_filter = nullptr) override;
    bool preview_import(QWidget *, ChapterFileRead &read) override;

private:
    QVariant next_answer();

    QList<QVariant> answers_;
    QList<DialogCall> calls_;
    int unexpected_ = 0;
};

} // namespace sorvane::testing

inline bool operator==(const sorvane::FileFilter &a, const sorvane::FileFilter &b)
{
    return a.name == b.name && a.pattern == b.pattern;
}
