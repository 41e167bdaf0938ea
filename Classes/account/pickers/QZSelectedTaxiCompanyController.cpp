/*
 * Lists a city's taxi companies for the driver to pick from, and fetches that list.
 * lookUpCompanies queries the server and, for a non-empty JSON array, pushes a new picker holding
 * the companies and the delegate. The table reads from one of two groupings keyed by section
 * title. One covers the whole list and is built by QZFormatTaxiCompanyTool in
 * initializeDataSource; the other holds the search matches and is rebuilt on each search update.
 * activeGrouping picks the second only while search is active, and every table callback finds
 * sections through the sorted keys of that grouping. Tapping a row hands its record to the
 * delegate and goes back.
 */
#include "QZSelectedTaxiCompanyController.h"

#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "Public.h"
#include "RequestClass.h"
#include "ScreenGuard.h"
#include "ViewHelpers.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPointer>

QZSelectedTaxiCompanyController::QZSelectedTaxiCompanyController() = default;

void QZSelectedTaxiCompanyController::lookUpCompanies(const QString &cityId, ViewController *opener,
                                                      QZSelectedTaxiCompanyControllerDelegate *delegate)
{
    // The signature covers only the city id; the timestamp is sent alongside it.
    const QString sign = Public::getSign({cityId});
    const QVariantMap params{{QStringLiteral("city_id"), cityId},
                             {QStringLiteral("timestamp"), Public::getTimestamp()},
                             {QStringLiteral("sign"), sign}};
    // The reply may come after the opener has left, so the callback checks guard before it touches
    // anything.
    QPointer<ViewController> screen(opener);
    const ScreenGuard guard(opener);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Tc/getCompanysByCity")), params,
        [screen, guard, delegate](const QByteArray &body, const HttpResponse &) {
            if (!guard)
                return;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(body, &error);
            // A body that is not JSON ends silently, without the error message.
            if (error.error != QJsonParseError::NoError)
                return;
            // Valid JSON that is not an array counts as an empty list; a body such as {"error":1}
            // therefore shows the message.
            const QVariantList companies = document.isArray() ? document.toVariant().toList() : QVariantList();
            if (companies.isEmpty()) {
                Public::showErrorMessage(QStringLiteral("找不到公司，请手动输入公司代码"));
                return;
            }
            NavigationController *nav = screen->navigationController();
            // With no navigation stack there is nowhere to push, and the list is dropped.
            if (!nav)
                return;
            // A fresh picker per lookup, with its delegate and list set before it is pushed.
            auto *picker = new QZSelectedTaxiCompanyController();
            picker->setDelegate(delegate);
            picker->setTaxiCompanyList(companies);
            nav->pushViewController(picker, true);
        },
        [](const RequestError &, const HttpResponse &) {}, true, QStringLiteral("正在查询，请稍候..."));
}

void QZSelectedTaxiCompanyController::initializeDataSource()
{
    // All three are cleared before regrouping, so a picker set up again keeps no stale search
    // results.
    showTaxiCompanyDataSource_.clear();
    searchResultList_.clear();
    showSearchResultDataSource_.clear();
    formatTaxiCompany();
}

void QZSelectedTaxiCompanyController::formatTaxiCompany()
{
    // The tool reports through a callback; a nullopt grouping keeps the current sections and skips
    // the reload.
    QZFormatTaxiCompanyTool::formatTaxiCompanyResult(
        [this](const std::optional<QZFormatTaxiCompanyTool::Grouping> &grouping) {
            if (!grouping)
                return;
            showTaxiCompanyDataSource_ = *grouping;
            tableView()->reloadData();
        },
        taxiCompanyList_);
}

void QZSelectedTaxiCompanyController::initializeAppearance()
{
    // The base appearance is applied first, then the title, the index colours and the search bar.
    QZBaseBackTableViewController::initializeAppearance();
    setTitle(QStringLiteral("选择"));
    tableView()->setSectionIndexColor(Look::grey(51));
    tableView()->setSectionIndexBackgroundColor(Qt::transparent);
    initializeSearchController();
}

void QZSelectedTaxiCompanyController::initializeSearchController()
{
    // Parented to this controller, with this controller as its updater, so changes to the search
    // text reach updateSearchResultsForSearchController.
    searchController_ = new SearchController(this);
    searchController_->setSearchResultsUpdater(this);
    SearchBar *bar = searchController_->searchBar();
    bar->setPlaceholder(QStringLiteral("请输入名字"));
    // The bar spans the controller's width in a 44-high strip and becomes the table header.
    bar->resize(width(), 44);
    tableView()->setTableHeaderView(bar);
}

QStringList QZSelectedTaxiCompanyController::sortAnArray(const QStringList &array)
{
    // Example: {"B", "#", "A", "B"} becomes {"#", "A", "B"}; QString::compare is case-sensitive,
    // so "a" sorts after "Z".
    QStringList sorted = array;
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return sorted;
}

const QZFormatTaxiCompanyTool::Grouping &QZSelectedTaxiCompanyController::activeGrouping() const
{
    // Before the search controller exists, or while it is inactive, the full grouping is shown.
    return searchController_ && searchController_->isActive() ? showSearchResultDataSource_
                                                              : showTaxiCompanyDataSource_;
}

// Recomputed on every call, so section numbers index the keys of whichever grouping is active at
// that moment.
QStringList QZSelectedTaxiCompanyController::sectionKeys() const { return sortAnArray(activeGrouping().keys()); }

QVariantMap QZSelectedTaxiCompanyController::recordAt(const IndexPath &indexPath) const
{
    const QStringList keys = sectionKeys();
    // A bad section gives an empty record, and QList::value does the same for a bad row; callers
    // treat an empty record as nothing there.
    if (indexPath.section < 0 || indexPath.section >= keys.size())
        return {};
    return activeGrouping().value(keys.at(indexPath.section)).value(indexPath.row);
}

int QZSelectedTaxiCompanyController::numberOfSectionsInTableView(TableView *) { return int(sectionKeys().size()); }

int QZSelectedTaxiCompanyController::numberOfRowsInSection(TableView *, int section)
{
    const QStringList keys = sectionKeys();
    // A section outside the current keys has no rows.
    return section >= 0 && section < keys.size() ? int(activeGrouping().value(keys.at(section)).size()) : 0;
}

TableViewCell *QZSelectedTaxiCompanyController::cellForRowAtIndexPath(TableView *tableView,
                                                                      const IndexPath &indexPath)
{
    // Cells are dequeued by the "QWCell" identifier and restyled every time, since a reused cell
    // may come from any row.
    auto *cell = tableView->dequeueReusableCell<TableViewCell>(QStringLiteral("QWCell"));
    QLabel *label = cell->textLabel();
    label->setFont(Look::font(15));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::grey(51));
    label->setPalette(palette);
    label->setText(recordAt(indexPath).value(QStringLiteral("simple_name")).toString());
    return cell;
}

QStringList QZSelectedTaxiCompanyController::sectionIndexTitlesForTableView(TableView *tableView)
{
    // Only the picker's own table gets the index.
    return tableView == this->tableView() ? sectionKeys() : QStringList();
}

int QZSelectedTaxiCompanyController::sectionForSectionIndexTitle(TableView *, const QString &, int index)
{
    // The index titles are exactly sectionKeys in the same order, so a title's position is its
    // section number.
    return index;
}

double QZSelectedTaxiCompanyController::heightForHeaderInSection(TableView *, int) { return 30; }

QWidget *QZSelectedTaxiCompanyController::viewForHeaderInSection(TableView *tableView, int section)
{
    // A new header widget is built per call, 30 high to match heightForHeaderInSection; an
    // out-of-range section gets an empty title.
    auto *header = new QWidget();
    header->resize(tableView->width(), 30);
    View::setBackgroundColor(header, Look::grey(238));
    auto *label = new Label(sectionKeys().value(section), header);
    label->setObjectName(QStringLiteral("sectionHeaderLabel"));
    label->setFont(Look::font(12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::grey(51));
    label->setPalette(palette);
    label->setGeometry(10, 0, tableView->width() - 20, 30);
    return header;
}

void QZSelectedTaxiCompanyController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    // The row is deselected even when nothing is handed back.
    tableView->deselectRowAtIndexPath(indexPath, true);
    const QVariantMap record = recordAt(indexPath);
    QZSelectedTaxiCompanyControllerDelegate *delegate = delegate_.get();
    if (!delegate || record.isEmpty())
        return;
    // The delegate may close or destroy this controller during its call; the QPointer then skips
    // clickBackBtn.
    QPointer<QZSelectedTaxiCompanyController> self(this);
    delegate->selectedTaxiCompanyController(this, record);
    if (self)
        clickBackBtn();
}

void QZSelectedTaxiCompanyController::updateSearchResultsForSearchController(SearchController *searchController)
{
    const QString text = searchController->searchBar()->text();
    // Matches are rebuilt from the full list each time, and empty text leaves no matches.
    searchResultList_.clear();
    if (!text.isEmpty()) {
        for (const QVariant &company : std::as_const(taxiCompanyList_)) {
            // A company without a short name has nothing to be found by.
            const QString name =
                QZFormatTaxiCompanyTool::groupedRecord(company).value(QStringLiteral("simple_name")).toString();
            // Case-insensitive substring match on the grouped record's short name, e.g. "abc"
            // finds "ABC Taxi".
            if (name.contains(text, Qt::CaseInsensitive))
                searchResultList_.append(company);
        }
    }
    const QZFormatTaxiCompanyTool tool;
    // A failed grouping becomes an empty one, so the search then shows no sections.
    showSearchResultDataSource_ =
        tool.addKey_valueToMetadata(searchResultList_).value_or(QZFormatTaxiCompanyTool::Grouping());
    tableView()->reloadData();
}

void QZSelectedTaxiCompanyController::clickBackBtn()
{
    // Search is ended before leaving, so activeGrouping falls back to the full list.
    if (searchController_)
        searchController_->setActive(false);
    QZBaseBackTableViewController::clickBackBtn();
}
