#pragma once

// The page of a one-button tab (Extractor, Remover): framed group, instruction
// text, button and status line, and a cancelled open dialog that changes
// nothing. Fails the running test on any difference.

#include <QString>

class QWidget;

namespace sorvane::testing {

struct ExpectedCommandPage {
    QString caption;
    QString instructions;
    QString button_text;
    QString open_dialog_title;
};

void check_command_page(QWidget *frame, const ExpectedCommandPage &expected);

} // namespace sorvane::testing
