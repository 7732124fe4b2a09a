#pragma once

// The page of a tab that offers one command: a framed group holding an
// instruction text and the command's button, and the tab's status line along
// the bottom edge.

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace sorvane {

struct CommandPage {
    QLabel *instructions = nullptr;
    QPushButton *button = nullptr;
    QLabel *status = nullptr;
};

// Builds the page in frame: the group captioned caption (inner margin 20,
// outer margin 10, taking all spare space), the instruction label centred at
// its top with 20 pixels below, the button (35 characters wide) centred below
// with button_margin above and below, and the sunken status line.
CommandPage build_command_page(QWidget *frame, const QString &caption, const QString &instructions,
                               const QString &button_text, int button_margin);

} // namespace sorvane
