#pragma once

// The fixture of the tab tests: a tab in a tab bar, as the main window holds
// it, and its widgets found by name.

#include "widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSize>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace sorvane::testing {

template <typename Tab>
class TabFixture {
protected:
    std::unique_ptr<QTabWidget> window;
    Tab *tab = nullptr;

    // Builds the tab in a new tab bar, not shown.
    void make_tab()
    {
        window = std::make_unique<QTabWidget>();
        tab = new Tab(window.get());
        window->addTab(tab, QStringLiteral("  Tab  "));
    }

    // Builds the tab and shows it; with active, also waits until the window is
    // the active one (for focus checks), else until it is exposed. False when
    // the window never got there.
    bool open_tab(bool active = true, QSize size = QSize())
    {
        make_tab();
        if (size.isValid())
            window->resize(size);
        window->show();
        if (!active)
            return QTest::qWaitForWindowExposed(window.get());
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Destroys the tab, then the window.
    void close_tab()
    {
        delete tab;
        tab = nullptr;
        window.reset();
    }

    template <typename Widget>
    Widget *named(const char *name) const
    {
        return tab->template findChild<Widget *>(QString::fromLatin1(name));
    }

    QLabel *status_line() const { return named<QLabel>("status_line"); }
    QString status() const { return status_line()->text(); }
    void set_status(const QString &text) const { status_line()->setText(text); }

    // The Creator tab's widgets.
    QLineEdit *entry_time() const { return named<QLineEdit>("time_entry"); }
    QLineEdit *entry_name() const { return named<QLineEdit>("name_entry"); }
    QLabel *label_time() const { return named<QLabel>("time_label"); }
    QTreeView *tree() const { return named<QTreeView>("chapter_list"); }
    QCheckBox *auto_detect_box() const { return tab->template findChild<QCheckBox *>(); }
};

} // namespace sorvane::testing
