#pragma once

#include "PopupView.h"
#include "TableView.h"

#include <QStringList>

class Button;
class QLabel;
class QZBaseTableView;
class QZHighlightButton;

// A pop-up that offers texts to choose one from: a title, a close button at the top right, one row
// a choice with its selection mark, cancel and confirm. 0.86 of the screen width. What confirming
// does is the subclass's.
class QZChoiceListView : public PopupView, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    // The choices in display order; set before the view is configured.
    void setShowDataSource(const QStringList &choices) { showDataSource_ = choices; }
    QStringList showDataSource() const { return showDataSource_; }

    // At most one text each: the chosen row number and the chosen text.
    QStringList selectedRow() const { return selectedRow_; }
    QStringList selectedSource() const { return selectedSource_; }
    QLabel *theTitleLabel() const { return theTitleLabel_; }
    QZBaseTableView *theTableView() const { return theTableView_; }
    QZHighlightButton *cancelButton() const { return cancelButton_; }
    QZHighlightButton *confirmButton() const { return confirmButton_; }
    Button *closeButton() const { return closeButton_; }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

public slots:
    virtual void clickConfirmButton() = 0;
    void clickCancelButton();
    void clickRightTopCancelButton();

protected:
    QZChoiceListView(const char *name, const QString &title, int height);
    // Gives the table and buttons their look and shows the pop-up; the list scrolls only with more
    // than `rowsInView` choices. With `firstChosen` the first choice is chosen, otherwise none. The
    // pop-up goes when `screen` leaves.
    void showChoices(int rowsInView, bool firstChosen, QObject *screen);

    QStringList showDataSource_;
    QStringList selectedRow_;
    QStringList selectedSource_;

private:
    QLabel *theTitleLabel_ = nullptr;
    QZBaseTableView *theTableView_ = nullptr;
    QZHighlightButton *cancelButton_ = nullptr;
    QZHighlightButton *confirmButton_ = nullptr;
    Button *closeButton_ = nullptr;
};
