#pragma once

// Long names and paths that fit: a label that shows its text elided in the
// middle when it is wider than the label (the whole text in its tooltip),
// and never asks for more width than it is given; and message texts whose
// over-long lines are elided in the middle for the box, whole in its details.

#include <QLabel>
#include <QString>

namespace sorvane {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Whether the text is shown elided now.
    bool elided() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

// text with every line longer than max_chars characters shortened in the
// middle ("start…end"); elided says whether any line was.
QString elide_long_lines(const QString &text, int max_chars, bool *elided = nullptr);

} // namespace sorvane
