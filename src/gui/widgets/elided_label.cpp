/*
 * Draws a plain-text label whose text is cut in the middle once it is too wide, while text() keeps
 * the whole. The fit is worked out from the current width at each paint and tooltip request, so a
 * resize leaves nothing stale. A free function shortens the lines of a message instead, by
 * characters rather than pixels.
 */
#include "gui/widgets/elided_label.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QToolTip>

namespace sorvane {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    // Plain text keeps the measured string and the drawn one the same; markup would be measured as
    // characters.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool ElidedLabel::elided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // As narrow as a few characters: the text never widens the window.
    const QSize hint = QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, hint.height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {minimumSizeHint().width(), QLabel::sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event); // the frame
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

bool ElidedLabel::event(QEvent *event)
{
    // A tooltip set on the label itself wins; otherwise the full text is offered, but only while
    // part of it is hidden.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (elided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

QString elide_long_lines(const QString &text, int max_chars, bool *elided)
{
    bool any = false;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.size() <= max_chars)
            continue;
        any = true;
        // max_chars counts the ellipsis too: with 10, head is 4 and tail 5, so the line becomes 4
        // + 1 + 5 = 10 characters.
        const qsizetype head = (max_chars - 1) / 2;
        const qsizetype tail = max_chars - 1 - head;
        line = line.left(head) + QStringLiteral("…") + line.right(tail);
    }
    if (elided)
        *elided = any;
    return any ? lines.join(QLatin1Char('\n')) : text;
}

} // namespace sorvane
