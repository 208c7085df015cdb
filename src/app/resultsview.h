#pragma once

#include <QTableView>

namespace quarrow {

class ResultsModel;

// The results list's view: one line per row, all rows of one height, a tick
// box in front of each row, the matched terms highlighted in the Text column,
// the File column elided in the middle so that the file's name shows.
// A click on a row's box ticks that row; Space ticks the selected rows, or
// clears them when all are ticked; Ctrl+A selects every row. The columns
// keep the model's order: nothing sorts. UI thread only.
class ResultsView : public QTableView
{
    Q_OBJECT

public:
    explicit ResultsView(QWidget *parent = nullptr);

    void setResults(ResultsModel *model);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ResultsModel *mResults = nullptr;
};

} // namespace quarrow
