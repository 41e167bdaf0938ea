#pragma once

#include "QZBaseBackTableViewController.h"
#include "QZFormatTaxiCompanyTool.h"
#include "SearchController.h"
#include "WeakDelegate.h"

#include <QVariantList>

class QZSelectedTaxiCompanyController;

class QZSelectedTaxiCompanyControllerDelegate {
public:
    virtual ~QZSelectedTaxiCompanyControllerDelegate() = default;
    // The driver tapped a company: its grouped record ("tc_name", "simple_name", "city_id", "name",
    // "simple_name_Pinyin").
    virtual void selectedTaxiCompanyController(QZSelectedTaxiCompanyController *controller,
                                               const QVariantMap &selectedResult) = 0;
};

// The taxi-company picker: the companies of a city by short name, in sections by pinyin initial
// with an index down the right edge, and a search bar over the list. The caller sets the delegate
// and the list and pushes it; a tapped company goes back to the delegate and the picker leaves.
class QZSelectedTaxiCompanyController : public QZBaseBackTableViewController, public SearchResultsUpdating {
    Q_OBJECT
public:
    QZSelectedTaxiCompanyController();

    void setTaxiCompanyList(const QVariantList &list) { taxiCompanyList_ = list; }
    QVariantList taxiCompanyList() const { return taxiCompanyList_; }
    void setDelegate(QZSelectedTaxiCompanyControllerDelegate *delegate) { delegate_ = delegate; }
    QZSelectedTaxiCompanyControllerDelegate *delegate() const { return delegate_.get(); }
    SearchController *searchController() const { return searchController_; }

    const QZFormatTaxiCompanyTool::Grouping &showTaxiCompanyDataSource() const { return showTaxiCompanyDataSource_; }
    const QVariantList &searchResultList() const { return searchResultList_; }
    const QZFormatTaxiCompanyTool::Grouping &showSearchResultDataSource() const { return showSearchResultDataSource_; }
    // The section keys now shown.
    QStringList sectionKeys() const;

    // "Tc/getCompanysByCity" for the city, under "正在查询，请稍候...": a reply with at least one
    // company pushes a new picker with the list and `delegate` onto the opener's stack; an empty
    // list or any other reply shows "找不到公司，请手动输入公司代码" (the driver types the code); a
    // reply that is no JSON does nothing. Nothing is pushed once the opener is gone.
    static void lookUpCompanies(const QString &cityId, ViewController *opener,
                                QZSelectedTaxiCompanyControllerDelegate *delegate);

    // The distinct texts, sorted ascending by plain character codes ("#" before digits before A-Z).
    static QStringList sortAnArray(const QStringList &array);

    // TableViewDataSource / TableViewDelegate
    int numberOfSectionsInTableView(TableView *tableView) override;
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    QStringList sectionIndexTitlesForTableView(TableView *tableView) override;
    int sectionForSectionIndexTitle(TableView *tableView, const QString &title, int index) override;
    double heightForHeaderInSection(TableView *tableView, int section) override;
    QWidget *viewForHeaderInSection(TableView *tableView, int section) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    void updateSearchResultsForSearchController(SearchController *searchController) override;

public slots:
    void clickBackBtn() override;

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;

private:
    void formatTaxiCompany();
    void initializeSearchController();
    const QZFormatTaxiCompanyTool::Grouping &activeGrouping() const;
    QVariantMap recordAt(const IndexPath &indexPath) const;

    QVariantList taxiCompanyList_;
    WeakDelegate<QZSelectedTaxiCompanyControllerDelegate> delegate_;
    SearchController *searchController_ = nullptr;
    QZFormatTaxiCompanyTool::Grouping showTaxiCompanyDataSource_;
    QVariantList searchResultList_;
    QZFormatTaxiCompanyTool::Grouping showSearchResultDataSource_;
};
