#pragma once
// What every file dialog of the application gets before it is shown. Qt sizes the dialog's
// date column for an American date ("10/29/81 02:02PM"); the dates it writes there are the
// application's Korean ones ("26. 12. 14. 오후 9:14"), which that width cut in the middle.
#include <QFileDialog>

namespace velmo::FileDialogs {

// Widens the date column of `dialog`'s detail view to hold a whole date, as Qt writes it
// there (in the system locale's short form), and the dialog with it.
void fitDates(QFileDialog& dialog);

}  // namespace velmo::FileDialogs
