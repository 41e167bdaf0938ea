#pragma once

#include "TableView.h"
#include "WeakDelegate.h"

class Button;
class QZUserRegistSelectedRunUrbanOrSuburbAreaCell;

class QZUserRegistSelectedRunUrbanOrSuburbAreaCellDelegate {
public:
    virtual ~QZUserRegistSelectedRunUrbanOrSuburbAreaCellDelegate() = default;
    // false: urban area, true: suburban area.
    virtual void userRegistSelectedRunUrbanOrSuburbAreaCell(QZUserRegistSelectedRunUrbanOrSuburbAreaCell *cell,
                                                            bool area) = 0;
};

// Two exclusive buttons, urban or suburban area.
class QZUserRegistSelectedRunUrbanOrSuburbAreaCell : public TableViewCell {
    Q_OBJECT
public:
    static QString identifier() { return QStringLiteral("QZUserRegistSelectedRunUrbanOrSuburbAreaCell"); }
    static QZUserRegistSelectedRunUrbanOrSuburbAreaCell *cellForTableView(TableView *tableView);

    explicit QZUserRegistSelectedRunUrbanOrSuburbAreaCell(const QString &reuseIdentifier = identifier());

    Button *urbanAreaButton() const { return urbanAreaButton_; }
    Button *suburbAreaButton() const { return suburbAreaButton_; }
    void setDelegate(QZUserRegistSelectedRunUrbanOrSuburbAreaCellDelegate *delegate) { delegate_ = delegate; }

    // Selects one of the buttons without reporting (a fill from the form).
    void showArea(bool suburb);
    // The action of both buttons; any other sender changes nothing and reports urban.
    void clickUrbanOrSuburbAreaButton(QObject *sender);

protected:
    void layoutSubviews() override;

private:
    Button *urbanAreaButton_ = nullptr;
    Button *suburbAreaButton_ = nullptr;
    WeakDelegate<QZUserRegistSelectedRunUrbanOrSuburbAreaCellDelegate> delegate_;
};
