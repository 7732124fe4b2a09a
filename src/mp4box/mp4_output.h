#pragma once

// The output file of an MP4 command that writes one ("Add to MP4", the
// Remover), and the two ways such a command ends early: a failure, and a stop.

#include "common/failure.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace sorvane {

class Mp4BoxCommand;

class Mp4Output {
public:
    using StatusSetter = std::function<void(const QString &)>;
    using FailureText = QString (*)(const Failure &);

    // tab is the dialogs' parent and may go away while a run is on; its status
    // line is set through set_status only while it exists.
    Mp4Output(QWidget *tab, const Mp4BoxCommand &command, StatusSetter set_status,
              FailureText failure_text);

    // The output's path: empty until formed, and emptied again when what stands
    // there is not the command's to delete.
    QString path;

    // A failure: the output is deleted, the error box shows failure_text of
    // it, and the status reads "Error".
    void fail(const Failure &failure);
    // After each run: whether the command was stopped (Cancel, or the tab went
    // away). A stopped command keeps no output and shows no error; the status
    // reads "Cancelled" while the tab exists.
    bool stopped();

private:
    void delete_output();

    QPointer<QWidget> tab_;
    const Mp4BoxCommand &command_;
    StatusSetter set_status_;
    FailureText failure_text_;
};

} // namespace sorvane
