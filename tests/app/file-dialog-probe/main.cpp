// Starts Qt as Velmo does (the locale lent while the application object is made, Qt's
// Korean texts installed), opens one of the application's file dialogs on PLACE, which
// holds the one folder "회의록", and prints what the dialog's detail view shows of it: its
// kind, its date, and whether the date column holds that date whole and in sight.
//   file-dialog-probe folder|save PLACE [PICTURE]
// "folder" is the settings' folder chooser, "save" the meeting page's Markdown save. With
// PICTURE, the dialog is also written there as a PNG.
#include <QApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "app/QtTexts.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/KoreanFormats.h"
#include "settings/FolderChooser.h"
#include "support/PageFixture.h"
#include "support/SaveDialog.h"
#include "support/TaskTestUtil.h"

using namespace velmo;

namespace {

// The lines the probe prints about the folder in `dialog`; closes the dialog.
QStringList report(QFileDialog* dialog, const QString& place, const QString& picture) {
    if (!dialog)
        return {QStringLiteral("no dialog")};
    dialog->setDirectory(place);
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* files = dialog->findChild<QFileSystemModel*>();
    if (!tree || !files)
        return {QStringLiteral("no detail view")};
    const QModelIndex folder = files->index(place + QStringLiteral("/회의록"));
    const auto cell = [&](int column) { return files->data(folder.siblingAtColumn(column)).toString(); };
    if (!test::waitUntil([&] { return !cell(2).isEmpty() && !cell(3).isEmpty() && static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(3) > 0; }))
        return {QStringLiteral("the folder never showed")};
    QHeaderView* header = tree->header();
    const int has = header->sectionSize(3), needs = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(3);
    // The date's text ends inside the view, where it can be read without scrolling.
    const bool inSight =
        header->sectionViewportPosition(3) + tree->fontMetrics().horizontalAdvance(cell(3)) <= tree->viewport()->width();
    if (!picture.isEmpty())
        dialog->grab().save(picture);
    dialog->reject();
    return {QStringLiteral("kind: ") + cell(2), QStringLiteral("date: ") + cell(3),
            has >= needs ? QStringLiteral("date column: whole")
                         : QStringLiteral("date column: cut (%1 of %2 pixels)").arg(has).arg(needs),
            inSight ? QStringLiteral("date column: in sight") : QStringLiteral("date column: out of sight")};
}

}  // namespace

int main(int argc, char** argv) {
    KoreanFormats::lend();
    QApplication app(argc, argv);
    KoreanFormats::giveBack();
    QtTexts::install();
    const QStringList args = app.arguments();
    const QString which = args.value(1), place = args.value(2), picture = args.value(3);
    QStringList lines;
    if (which == QLatin1String("folder")) {
        QTimer::singleShot(0, [&] { lines = report(test::waitForSaveDialog(), place, picture); });
        FolderChooser::choose(QStringLiteral("폴더 선택"), place);
    } else if (which == QLatin1String("save")) {
        test::PageFixture f;
        const SavedMeeting m = f.notesDone();
        MainSelection selection;
        MeetingPageModel model;
        model.setClock(&f.clock);
        model.setCalendar(test::PageFixture::calendar());
        model.setLibrary(f.library.get());
        model.setSelection(&selection);
        model.setIds({m.id});
        selection.setId(m.id);
        model.setMeetingId(m.id);
        model.save();
        lines = report(test::waitForSaveDialog(), place, picture);
        test::waitUntil([] { return QApplication::activeModalWidget() == nullptr; });
    } else {
        std::fputs("usage: file-dialog-probe folder|save PLACE [PICTURE]\n", stderr);
        return 2;
    }
    std::fputs(lines.join(QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}
