/*
 * Finds the widgets of a one-command page by walking its widget tree and compares them with the
 * expected texts, then clicks the button with a cancelled dialog scripted. The first failed check
 * returns from the function, so the later checks can rely on the pointers tested before them.
 */
#include "command_page_check.h"

#include "scripted_dialogs.h"
#include "widget_helpers.h"
#include "standin.h"

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

namespace sorvane::testing {

void check_command_page(QWidget *frame, const ExpectedCommandPage &expected)
{
    auto *group = frame->findChild<QGroupBox *>();
    QVERIFY(group);
    QCOMPARE(group->title(), expected.caption);
    QCOMPARE(group->layout()->contentsMargins(), QMargins(20, 20, 20, 20));
    // The page shows one label before any command ran (the Extractor's list
    // of what it found shows only then).
    QList<QLabel *> labels;
    // isHidden() is true only for a label hidden itself, so this count also works while the page
    // is not on screen.
    for (QLabel *label : group->findChildren<QLabel *>())
        if (!label->isHidden())
            labels.append(label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0]->text(), expected.instructions);
    QVERIFY(labels[0]->alignment() & Qt::AlignLeft);
    auto *button = group->findChild<QPushButton *>();
    QVERIFY(button);
    QCOMPARE(button->text(), expected.button_text);
    QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 35);
    QLabel *status = nullptr;
    // Direct children only, which keeps the labels inside the group out.
    for (QLabel *label : frame->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        status = label;
    QVERIFY(status);
    QCOMPARE(status->frameShadow(), QFrame::Sunken);
    QCOMPARE(status->text(), QStringLiteral("Ready"));
    QCOMPARE(status->textFormat(), Qt::PlainText);

    // The button runs the command; a cancelled dialog changes nothing.
    Mp4BoxStandIn standin;
    ScriptedDialogs dialogs;
    // An empty name is what a cancelled file dialog returns; it is set first because click() runs
    // the handler before returning.
    dialogs.answer_file(QString());
    button->click();
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("open"));
    QCOMPARE(dialogs.calls()[0].title, expected.open_dialog_title);
    QCOMPARE(dialogs.calls()[0].filters, MP4_FILTERS);
    QCOMPARE(status->text(), QStringLiteral("Ready"));
    QVERIFY(standin.invocations().isEmpty());
}

} // namespace sorvane::testing
