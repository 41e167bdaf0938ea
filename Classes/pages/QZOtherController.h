#pragma once

#include "QZBaseBackTableViewController.h"
#include "QZWarmPromptView.h"

#include <QList>
#include <QPair>

// "其他": the less used screens (about, questions, feedback, agreement, password change) and the
// exit. The exit asks first; confirmed, it tells the location server that this driver's app went
// offline and posts the relogin notification at once, so the login screen comes.
class QZOtherController : public QZBaseBackTableViewController, public QZWarmPromptViewDelegate {
    Q_OBJECT
public:
    using Row = QPair<QString, QString>; // image name, title

    QZOtherController();

    const QList<QList<Row>> &showDataSource() const { return showDataSource_; }

    int numberOfSectionsInTableView(TableView *tableView) override;
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForHeaderInSection(TableView *tableView, int section) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    // The exit prompt's confirm.
    void warmPromptView(QZWarmPromptView *warmPromptView, const QVariant &dataSource) override;

    // Tells the location server that the driver's app went offline; the reply is not waited for.
    static void markOffline();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;

private:
    void showExitPrompt();

    QList<QList<Row>> showDataSource_;
};
