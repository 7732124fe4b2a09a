// Takes the README's screenshots: builds the main window, works each tab as a
// user would (typing into its fields and pressing its buttons, with the file
// dialogs answered from here) and saves a picture of the window per tab.
//
//   take_screenshots OUTPUT_DIR SAMPLE_MP4
//
// SAMPLE_MP4 is an MP4 file without chapters; the Creator writes its chapters
// into a copy next to it, which the Extractor and the Remover then take.
// MP4Box must be on the PATH.

#include "gui/app/main_window.h"
#include "gui/creator/import_preview_dialog.h"
#include "gui/widgets/dialogs.h"

#ifdef SORVANE_PREVIEW_PLUGIN
#include "core/thumbnails/frame_reader.h"
#include "core/thumbnails/frame_source.h"
#include "gui/preview/mpv_preview.h"
#endif

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

namespace {

// Answers the file dialogs with the files of the run and every question with
// yes; a message box of any kind is a failure of the run, noted here (the
// command that showed it goes on to its end).
class ScreenshotDialogs : public sorvane::Dialogs {
public:
    QString next_open_file;
    QString failure;

    void show_error(QWidget *, const QString &title, const QString &text) override
    {
        fail(title, text);
    }
    void show_error_details(QWidget *, const QString &title, const QString &text,
                            const QString &) override
    {
        fail(title, text);
    }
    void show_warning(QWidget *, const QString &title, const QString &text) override
    {
        fail(title, text);
    }
    void show_info(QWidget *, const QString &title, const QString &text) override
    {
        fail(title, text);
    }
    bool ask_yes_no(QWidget *, const QString &, const QString &) override { return true; }
    sorvane::YesNoCancel ask_yes_no_cancel(QWidget *, const QString &, const QString &) override
    {
        return sorvane::YesNoCancel::Yes;
    }
    sorvane::SaveDiscardCancel ask_save_discard_cancel(QWidget *, const QString &,
                                                       const QString &) override
    {
        return sorvane::SaveDiscardCancel::Discard;
    }
    int choose(QWidget *, const QString &, const QString &, const QStringList &) override
    {
        return 0;
    }
    QString open_file(QWidget *, const QString &, const QList<sorvane::FileFilter> &) override
    {
        return next_open_file;
    }
    QStringList open_files(QWidget *, const QString &, const QList<sorvane::FileFilter> &) override
    {
        return {next_open_file};
    }
    QString choose_folder(QWidget *, const QString &) override { return QString(); }
    QString save_file(QWidget *, const QString &, const QString &initial_dir,
                      const QString &initial_name, const QString &,
                      const QList<sorvane::FileFilter> &, QString *) override
    {
        return QDir(initial_dir).filePath(initial_name);
    }
    // The import preview: OK, with the reading it shows.
    bool preview_import(QWidget *, sorvane::ChapterFileRead &read) override
    {
        read = sorvane::preview_reading(read);
        return true;
    }

private:
    void fail(const QString &title, const QString &text)
    {
        if (failure.isEmpty())
            failure = QStringLiteral("unexpected message box \"%1\": %2").arg(title, text);
    }
};

struct Chapter {
    const char *time;
    const char *name;
};

// A short travel video.
const Chapter CHAPTERS[] = {
    {"00:00:00.000", "Opening titles"},
    {"00:00:32.500", "Arrival at the old harbour"},
    {"00:01:10.000", "Tram ride up the hill"},
    {"00:02:05.250", "Lunch at the market hall"},
    {"00:03:12.750", "Sunset from the castle walls"},
    {"00:03:50.000", "Credits"},
};

template <typename T>
T *find_one(QWidget *parent, const char *what)
{
    auto *found = parent->findChild<T *>();
    if (!found)
        throw std::runtime_error(std::string("not found: ") + what);
    return found;
}

QPushButton *button(QWidget *page, const QString &text)
{
    for (auto *candidate : page->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    throw std::runtime_error("no button " + text.toStdString());
}

// Waits until a label of the page shows a text starting with prefix.
void wait_for_status(QWidget *page, const QString &prefix, const ScreenshotDialogs &answers)
{
    auto shown = [&] {
        if (!answers.failure.isEmpty())
            throw std::runtime_error(answers.failure.toStdString());
        for (auto *label : page->findChildren<QLabel *>()) {
            if (label->text().startsWith(prefix))
                return true;
        }
        return false;
    };
    if (!QTest::qWaitFor(shown, 120000))
        throw std::runtime_error("no status \"" + prefix.toStdString() + "\"");
}

void save(QWidget *window, const QString &output_dir, const QString &name)
{
    QTest::qWait(200); // let the last repaints through
    const QString path = QDir(output_dir).filePath(name);
    if (!window->grab().save(path))
        throw std::runtime_error("cannot write " + path.toStdString());
    QTextStream(stdout) << "wrote " << path << Qt::endl;
}

void fill_creator(QWidget *page)
{
    QLineEdit *time_field = nullptr;
    QLineEdit *name_field = nullptr;
    for (auto *group : page->findChildren<QGroupBox *>()) {
        if (group->title() != QStringLiteral("Add Chapter"))
            continue;
        const auto fields = group->findChildren<QLineEdit *>();
        if (fields.size() >= 2) {
            time_field = fields[0];
            name_field = fields[1];
        }
    }
    if (!time_field)
        throw std::runtime_error("no time and name fields in the Creator");
    auto *list = find_one<QAbstractItemView>(page, "chapter list");

    int expected_rows = 0;
    for (const Chapter &chapter : CHAPTERS) {
        QTest::keyClicks(time_field, QString::fromUtf8(chapter.time));
        QTest::keyClicks(name_field, QString::fromUtf8(chapter.name));
        QTest::keyClick(name_field, Qt::Key_Return);
        if (list->model()->rowCount() != ++expected_rows)
            throw std::runtime_error(std::string("chapter not added: ") + chapter.name);
    }
}

int run(const QString &output_dir, const QString &sample)
{
    ScreenshotDialogs answers;
    sorvane::set_dialogs(&answers);
#ifdef SORVANE_PREVIEW_PLUGIN
    QString error;
    sorvane::PreviewEngineFactory *factory =
        sorvane::load_preview_engine_factory({QStringLiteral(SORVANE_PREVIEW_PLUGIN)}, &error);
    if (!factory)
        throw std::runtime_error(error.toStdString());
    sorvane::set_preview_engine_factory(factory);
    sorvane::set_frame_source_maker(
        [](const QString &path) { return std::make_unique<sorvane::FrameReader>(path); });
#endif

    auto *root = new sorvane::MainWindow;
    root->show();
    if (!QTest::qWaitForWindowExposed(root))
        throw std::runtime_error("the window did not come up");
    auto *notebook = find_one<QTabWidget>(root, "tab bar");

    const QFileInfo input(sample);
    const QString with_chapters =
        input.dir().filePath(input.completeBaseName() + QStringLiteral("_with_chapters.mp4"));

    QWidget *creator = notebook->widget(0);
    notebook->setCurrentWidget(creator);
    fill_creator(creator);
    answers.next_open_file = input.absoluteFilePath();
    button(creator, QStringLiteral("Add to MP4"))->click();
    wait_for_status(creator, QStringLiteral("Success"), answers);
#ifdef SORVANE_PREVIEW_PLUGIN
    // The written file is the list's media now: the preview shows the
    // chapter chosen in the list, the timeline its marks, the rows their frames.
    {
        // Room for the list beside the preview, as a user gives a window
        // that shows media.
        root->resize(1000, 720);
        auto *list = find_one<QAbstractItemView>(creator, "chapter list");
        list->setFocus();
        list->setCurrentIndex(list->model()->index(2, 0));
        QTest::qWait(3000);
    }
#endif
    save(root, output_dir, QStringLiteral("screenshot-creator.png"));

    QWidget *extractor = notebook->widget(1);
    notebook->setCurrentWidget(extractor);
    answers.next_open_file = with_chapters;
    find_one<QPushButton>(extractor, "Extractor button")->click();
    wait_for_status(extractor, QStringLiteral("Success"), answers);
    save(root, output_dir, QStringLiteral("screenshot-extractor.png"));

    QWidget *remover = notebook->widget(2);
    notebook->setCurrentWidget(remover);
    find_one<QPushButton>(remover, "Remover button")->click();
    wait_for_status(remover, QStringLiteral("Success"), answers);
    save(root, output_dir, QStringLiteral("screenshot-remover.png"));

    delete root;
    sorvane::set_dialogs(nullptr);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: take_screenshots OUTPUT_DIR SAMPLE_MP4\n");
        return 2;
    }
    try {
        return run(args[1], args[2]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "take_screenshots: %s\n", error.what());
        return 1;
    }
}
