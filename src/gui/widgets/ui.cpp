#include "gui/widgets/ui.h"

#include <QLabel>
#include <QWidget>

namespace sorvane {

int char_width(const QWidget *widget, int chars)
{
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 10;
}

QLabel *make_status_line(QWidget *parent)
{
    auto *status = new QLabel(QStringLiteral("Ready"), parent);
    status->setObjectName(QStringLiteral("status_line"));
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setTextFormat(Qt::PlainText);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return status;
}

} // namespace sorvane
