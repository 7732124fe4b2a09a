/*
 * Lays out a tab page with a captioned group around an instruction text and a button, above a
 * status line. Qt's parent links own the widgets; the returned struct just points to them, so it
 * must not be used after frame is gone.
 */
#include "gui/widgets/command_page.h"

#include "gui/widgets/ui.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane {

CommandPage build_command_page(QWidget *frame, const QString &caption, const QString &instructions,
                               const QString &button_text, int button_margin)
{
    CommandPage page;
    // frame must not have a layout yet, since Qt does not replace an existing one.
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *group = new QGroupBox(caption, frame);
    auto *inner = new QVBoxLayout(group);
    inner->setContentsMargins(20, 20, 20, 20);
    inner->setSpacing(0);

    page.instructions = new QLabel(instructions, group);
    page.instructions->setTextFormat(Qt::PlainText);
    page.instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    inner->addWidget(page.instructions, 0, Qt::AlignHCenter);
    inner->addSpacing(20);

    page.button = new QPushButton(button_text, group);
    page.button->setFixedWidth(char_width(page.button, 35));
    // This adds to the 20 pixels above: a margin of 30 puts the button 50 below the text.
    inner->addSpacing(button_margin);
    inner->addWidget(page.button, 0, Qt::AlignHCenter);
    inner->addSpacing(button_margin);
    inner->addStretch(1);

    // The outer margin sits in a layout of its own, so that the status line can reach the frame's
    // edges.
    auto *spaced = new QHBoxLayout;
    spaced->setContentsMargins(10, 10, 10, 10);
    spaced->addWidget(group);
    layout->addLayout(spaced, 1);

    page.status = make_status_line(frame);
    layout->addWidget(page.status);
    return page;
}

} // namespace sorvane
