/*
 * Helpers that give the tabs' pages a common field width and a common status line.
 */
#include "gui/widgets/ui.h"

#include "gui/widgets/elided_label.h"

#include <QLabel>
#include <QWidget>

namespace sorvane {

int char_width(const QWidget *widget, int chars)
{
    // With a zero 8 pixels wide, 10 chars give 8 * 10 + 10 = 90 pixels.
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 10;
}

QLabel *make_status_line(QWidget *parent)
{
    auto *status = new ElidedLabel(parent);
    status->setText(QStringLiteral("Ready"));
    status->setObjectName(QStringLiteral("status_line"));
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return status;
}

} // namespace sorvane
