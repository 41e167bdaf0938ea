/*
 * Drives the plate-area selector, the taxi-company grouping tool and the company picker inside a
 * phone window on a manual clock. The pickers report back through recording delegates. Before each
 * test, init builds a fresh home, clock and window whose navigation stack is rooted on a screen
 * titled 注册; cleanup removes them in reverse order after flushing deferred deletes. The selector
 * is opened by showSelector and its wheels are moved by turn, which drags and then advances the
 * clock so each wheel comes to rest. Company pickers are pushed by showCompanies and read back
 * through rowTexts as key:text pairs.
 */
#include "Button.h"
#include "Clock.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "QZBaseNavigationController.h"
#include "QZFormatTaxiCompanyTool.h"
#include "QZHighlightButton.h"
#include "QZPlatenumberSelector.h"
#include "QZSelectedTaxiCompanyController.h"
#include "SearchController.h"
#include "TestHome.h"
#include "TextField.h"
#include "UiTest.h"

#include <QLabel>
#include <QtTest>

namespace {
// Keeps every map the selector hands its delegate, in arrival order, so a test can compare the
// whole list, including that it stayed empty after a cancel.
class SelectorRecorder : public QZPlatenumberSelectorDelegate {
public:
    QList<QVariantMap> results;
    void platenumberSelector(QZPlatenumberSelector *, const QVariantMap &dataSource) override { results << dataSource; }
};

class CompanyRecorder : public QObject, public QZSelectedTaxiCompanyControllerDelegate {
public:
    QList<QVariantMap> results;
    // Appends each record the picker reports, so a test checks both how many calls came and what
    // each carried.
    void selectedTaxiCompanyController(QZSelectedTaxiCompanyController *, const QVariantMap &record) override
    {
        results << record;
    }
};

// Builds a raw company record of the kind a server list carries. The code doubles as tc_name and
// as the base of the full name, and the city is fixed. simple_name is left out entirely when
// shortName is an invalid QVariant, so company("C5", QVariant()) has no short name at all and is
// grouped under #.
QVariantMap company(const QString &code, const QVariant &shortName)
{
    QVariantMap map{{"tc_name", code}, {"city_id", "131"}, {"name", code + "有限公司"}};
    if (shortName.isValid())
        map.insert("simple_name", shortName);
    return map;
}

// Names in list order; companies under 北 and 白 share B, the nameless one goes under #.
QVariantList sampleCompanies()
{
    // Besides the B pair, C4 starts with a Latin letter and C6 with a digit, so the sorted keys
    // are #, 3, A, B, D and Y, with 银建 alone under Y.
    return {company("C1", "北汽出租"), company("C2", "银建"),     company("C3", "白云出租"),
            company("C4", "ABC快车"),  company("C5", QVariant()), company("C6", "3A出行"),
            company("C7", "东方出租")};
}
} // namespace

// The plate-area picker with its wheels, the grouping of taxi companies by pinyin initial, and
// the company picker's sections, index and search.
class PickersTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void plateAreaResults_data();
    void plateAreaResults();
    void plateAreaCancelAndBackdrop();
    void plateAreaWithoutDelegateStaysOpen();
    void wheelRowsFadeTowardTheEdges();
    void groupKeys_data();
    void groupKeys();
    void groupedRecordKeepsFiveTexts();
    void groupingKeepsListOrder();
    void sortAnArray();
    void companySectionsAndIndex();
    void companySearch_data();
    void companySearch();
    void companySearchCancelRestoresList();
    void companyTap();

private:
    // Dereferences twice, first the unique_ptr and then the scoped clock, to reach its
    // ManualClock; it is only valid between init and cleanup.
    ManualClock &clock() { return **clock_; }
    QZPlatenumberSelector *showSelector(QZPlatenumberSelectorDelegate *delegate);
    // Turns a wheel by whole rows with a drag (positive: towards later rows).
    void turn(QZPlatenumberSelector *selector, int component, int rows);
    QZSelectedTaxiCompanyController *showCompanies(const QVariantList &list, CompanyRecorder *delegate);
    QStringList rowTexts(QZSelectedTaxiCompanyController *picker);

    // Released in cleanup in the reverse order of init, window first, so its widgets are gone
    // before the clock and home are removed.
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // A QPointer, so it reads null rather than dangling once the controller is deleted along with
    // the window.
    QPointer<NavigationController> nav_;
};

void PickersTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    auto *root = new ViewController();
    root->setTitle("注册");
    // The root titled 注册 is what companyTap expects to find back on top after a tapped company
    // closes the picker.
    nav_ = new QZBaseNavigationController(root);
    window_->setRootViewController(nav_);
}

void PickersTest::cleanup()
{
    // The window goes, and deferred deletes are flushed, while the manual clock still exists, so
    // objects queued with deleteLater are destroyed before the clock and home.
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

QZPlatenumberSelector *PickersTest::showSelector(QZPlatenumberSelectorDelegate *delegate)
{
    QZPlatenumberSelector *selector = QZPlatenumberSelector::initWithNib();
    // Half a second on the manual clock lets whatever the popup schedules on opening run before
    // the test inspects its size or wheels.
    selector->configPlatenumberSelectorWithDelegate(delegate, nullptr);
    clock().advance(0.5);
    return selector;
}

void PickersTest::turn(QZPlatenumberSelector *selector, int component, int rows)
{
    QWidget *wheel = selector->thePickerView()->wheel(component);
    // Centre of the wheel in window coordinates; every drag starts here.
    const QPoint middle = wheel->mapTo(window_.get(), wheel->rect().center());
    // Five rows at most a drag, so that the finger stays on the window.
    while (rows != 0) {
        // Splits the turn into chunks of at most five rows: rows = 12 drags 5, 5, then 2, and rows
        // = -1 drags once by -1.
        const int step = std::clamp(rows, -5, 5);
        // A positive step drags upward by 44 pixels a row, moving the wheel towards later rows.
        UiTest::drag(window_.get(), middle, middle - QPoint(0, 44 * step), 10);
        // Advancing the clock after each drag lets the wheel come to rest on a row before the next
        // drag or read.
        clock().advance(0.5);
        rows -= step;
    }
}

void PickersTest::plateAreaResults_data()
{
    // Each row gives how far to turn the city wheel and the letter wheel, and the whole map
    // expected on confirm. letterRows 25 reaches the last of the 26 letters, Z.
    QTest::addColumn<int>("cityRows");
    QTest::addColumn<int>("letterRows");
    QTest::addColumn<QVariantMap>("result");
    QTest::newRow("untouched") << 0 << 0
                               << QVariantMap{{"cityName", "北京"}, {"provinceforshort", "京"}, {"cityID", "131"}, {"cityCode", "A"}};
    QTest::newRow("南宁 and Z") << 5 << 25
                               << QVariantMap{{"cityName", "南宁"}, {"provinceforshort", "桂"}, {"cityID", "261"}, {"cityCode", "Z"}};
    QTest::newRow("only the letter") << 0 << 1
                                     << QVariantMap{{"cityName", "北京"}, {"provinceforshort", "京"}, {"cityID", "131"}, {"cityCode", "B"}};
    QTest::newRow("only the city") << 3 << 0
                                   << QVariantMap{{"cityName", "成都"}, {"provinceforshort", "川"}, {"cityID", "75"}, {"cityCode", "A"}};
    // The city count here is ignored: the test turns 5 forward then 1 back, which must land on the
    // same city as 4 straight turns.
    QTest::newRow("there and back") << 4 << 0
                                    << QVariantMap{{"cityName", "吉林"}, {"provinceforshort", "吉"}, {"cityID", "53"}, {"cityCode", "A"}};
}

void PickersTest::plateAreaResults()
{
    QFETCH(int, cityRows);
    QFETCH(int, letterRows);
    QFETCH(QVariantMap, result);
    SelectorRecorder recorder;
    QPointer<QZPlatenumberSelector> selector = showSelector(&recorder);
    QVERIFY(selector->isPopupShown());
    QCOMPARE(selector->width(), 300);  // 0.8 of 375
    QCOMPARE(selector->height(), 285);
    // Six cities and twenty-six letters, so every data row stays within the wheels.
    QCOMPARE(selector->thePickerView()->numberOfRowsInComponent(0), 6);
    QCOMPARE(selector->thePickerView()->numberOfRowsInComponent(1), 26);
    // Screenshots are written for one data row only, so each image name is saved once.
    if (QTest::currentDataTag() == QByteArray("untouched"))
        QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-plate-picker").isEmpty());
    if (QTest::currentDataTag() == QByteArray("there and back")) {
        turn(selector, 0, 5);
        turn(selector, 0, -1);
    } else {
        // A zero count drags nothing, so the wheel keeps its starting row.
        turn(selector, 0, cityRows);
    }
    turn(selector, 1, letterRows);
    if (letterRows == 25)
        QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-plate-picker-chosen").isEmpty());
    // The row at rest in the middle band is the one shown there.
    auto *shown = qobject_cast<QLabel *>(selector->thePickerView()->viewForRow(
        selector->thePickerView()->selectedRowInComponent(1), 1));
    QVERIFY(shown);
    // The label resting in the middle band must show the expected letter, in the base font of size
    // 15.
    QCOMPARE(shown->text(), result.value("cityCode").toString());
    QCOMPARE(shown->font(), Look::font(15));
    QVERIFY(UiTest::click(selector->confirmButton()));
    // Exactly one result equal to the whole expected map, so an extra key or a second call fails
    // the test.
    QCOMPARE(recorder.results, QList<QVariantMap>{result});
    // 0.31 seconds on the clock, then deferred deletes; the guarded pointer must then be null,
    // showing that confirm also closes and deletes the selector.
    clock().advance(0.31);
    UiTest::processDeferredDeletes();
    QVERIFY(!selector);
}

void PickersTest::plateAreaCancelAndBackdrop()
{
    SelectorRecorder recorder;
    QPointer<QZPlatenumberSelector> selector = showSelector(&recorder);
    // The backdrop takes a tap and does nothing.
    UiTest::clickAt(window_.get(), QPoint(10, 10));
    // A full second gives any reaction to the backdrop tap time to show before the popup is
    // checked.
    clock().advance(1);
    QVERIFY(selector && selector->isPopupShown());
    // Cancel closes and deletes the selector just as confirm does, but reports nothing.
    QVERIFY(UiTest::click(selector->cancelButton()));
    clock().advance(0.31);
    UiTest::processDeferredDeletes();
    QVERIFY(!selector);
    // A new picker starts from the first city and "A" again; the corner control closes it too.
    selector = showSelector(&recorder);
    QCOMPARE(selector->result().value("cityCode").toString(), "A");
    // Turned two rows before closing, so the empty result list below shows that the corner control
    // discards a changed choice too.
    turn(selector, 0, 2);
    QVERIFY(UiTest::click(selector->rightTopCancelButton()));
    clock().advance(0.31);
    UiTest::processDeferredDeletes();
    QVERIFY(!selector);
    // Neither cancel path reached the delegate.
    QVERIFY(recorder.results.isEmpty());
}

void PickersTest::plateAreaWithoutDelegateStaysOpen()
{
    // With no delegate, confirm leaves the popup open. The test closes it with cancel and advances
    // the clock so nothing is still animating when cleanup runs.
    QPointer<QZPlatenumberSelector> selector = showSelector(nullptr);
    QVERIFY(UiTest::click(selector->confirmButton()));
    clock().advance(1);
    QVERIFY(selector && selector->isPopupShown());
    QVERIFY(UiTest::click(selector->cancelButton()));
    clock().advance(0.31);
}

namespace {
// The darkest grey level drawn in a band of rows of an image (255: nothing but white).
int darkest(const QImage &image, int fromY, int toY)
{
    // Starts from white and keeps the lowest grey of any pixel. The row range is clamped to the
    // image, so a band past an edge scans fewer rows, and an empty band returns 255.
    int level = 255;
    for (int y = std::max(0, fromY); y < std::min(image.height(), toY); ++y)
        for (int x = 0; x < image.width(); ++x)
            level = std::min(level, qGray(image.pixel(x, y)));
    return level;
}
} // namespace

void PickersTest::wheelRowsFadeTowardTheEdges()
{
    QPointer<QZPlatenumberSelector> selector = showSelector(nullptr);
    turn(selector, 0, 2);  // 深圳 in the band, 重庆 and 北京 above it, 成都 and 吉林 below
    PickerView *picker = selector->thePickerView();
    const QImage image = picker->grab().toImage();
    const int h = picker->height();
    const int band = 44;
    // Top of the 44-pixel selection band, centred in the picker: for a height of 200, bandTop is
    // (200 - 44) / 2 = 78.
    const int bandTop = (h - band) / 2;
    // The rows two away from the band reach the edges: they are covered there, never cut.
    QVERIFY(picker->viewForRow(0, 0) && picker->viewForRow(4, 0));
    // The outer 30 percent of the space above the band, less one pixel. For bandTop 78 that is
    // int(23.4) - 1 = 22, so the first 22 and the last 22 pixel rows must be pure white.
    const int edge = int(0.3 * bandTop) - 1;
    QCOMPARE(darkest(image, 0, edge), 255);
    QCOMPARE(darkest(image, h - edge, h), 255);
    // The row in the band is drawn fully, its neighbours faded but readable.
    const int selected = darkest(image, bandTop + 2, bandTop + band - 2);
    // The neighbour bands are shrunk by a few pixels at both ends, so each scan stays inside the
    // row above or below and off the band's border.
    const int above = darkest(image, bandTop - band + 4, bandTop - 2);
    const int below = darkest(image, bandTop + band + 2, bandTop + 2 * band - 4);
    // The selected row needs a pixel darker than 100. Each neighbour must be at least 20 levels
    // lighter than that yet below 230, so it is drawn but faded.
    QVERIFY2(selected < 100, qPrintable(QString::number(selected)));
    QVERIFY2(above > selected + 20 && above < 230, qPrintable(QString::number(above)));
    QVERIFY2(below > selected + 20 && below < 230, qPrintable(QString::number(below)));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-plate-picker-wheel").isEmpty());
    QVERIFY(UiTest::click(selector->cancelButton()));
    clock().advance(0.31);
}

void PickersTest::groupKeys_data()
{
    QTest::addColumn<QVariant>("shortName");
    QTest::addColumn<QString>("key");
    QTest::newRow("北") << QVariant("北汽") << "B";
    QTest::newRow("白") << QVariant("白云") << "B";
    QTest::newRow("东") << QVariant("东方") << "D";
    QTest::newRow("出") << QVariant("出租") << "C";
    QTest::newRow("Latin a") << QVariant("abc") << "A";
    QTest::newRow("accented") << QVariant("Élan") << "E";
    QTest::newRow("digit") << QVariant("3A出行") << "3";
    QTest::newRow("number value") << QVariant(88) << "8";
    QTest::newRow("punctuation keeps itself") << QVariant("-x") << "-";
    // The key is the first whole character, here a four-byte UTF-8 sequence that is a surrogate
    // pair in QString, not just its first half.
    QTest::newRow("emoji keeps itself") << QVariant(QString::fromUtf8("\xF0\x9F\x9A\x95出租")) << QString::fromUtf8("\xF0\x9F\x9A\x95");
    QTest::newRow("empty") << QVariant("") << "#";
    QTest::newRow("missing") << QVariant() << "#";
    QTest::newRow("JSON null") << QVariant::fromValue(nullptr) << "#";
    // The literal text (null) counts as no name, like a missing value.
    QTest::newRow("(null) text") << QVariant("(null)") << "#";
}

void PickersTest::groupKeys()
{
    QFETCH(QVariant, shortName);
    QFETCH(QString, key);
    QCOMPARE(QZFormatTaxiCompanyTool::groupKey(shortName), key);
}

void PickersTest::groupedRecordKeepsFiveTexts()
{
    const QVariantMap record = QZFormatTaxiCompanyTool::groupedRecord(
        QVariantMap{{"tc_name", "BJ9"}, {"simple_name", "北汽"}, {"city_id", 131}, {"extra", "x"}, {"name", QVariant::fromValue(nullptr)}});
    // Only the four server keys plus simple_name_Pinyin remain, listed in QMap's sorted order;
    // extra is dropped.
    QCOMPARE(record.keys(), QStringList({"city_id", "name", "simple_name", "simple_name_Pinyin", "tc_name"}));
    // The numeric city_id comes back as its text.
    QCOMPARE(record.value("city_id").toString(), "131");
    QCOMPARE(record.value("simple_name_Pinyin").toString(), "B");
    // Keys the server left out, or sent as null, read as empty texts (not "(null)").
    QCOMPARE(record.value("name").toString(), "");
    const QVariantMap bare = QZFormatTaxiCompanyTool::groupedRecord(QVariantMap{});
    for (const QString &key : QStringList{"city_id", "name", "simple_name", "tc_name"})
        QCOMPARE(bare.value(key).toString(), QString());
    // A record with nothing in it still gets a key, #, as a missing short name does.
    QCOMPARE(bare.value("simple_name_Pinyin").toString(), "#");
    // Not even a dictionary: an empty record under #.
    QCOMPARE(QZFormatTaxiCompanyTool::groupedRecord(QVariant("text")).value("simple_name_Pinyin").toString(), "#");
}

void PickersTest::groupingKeepsListOrder()
{
    // The grouping comes through a callback; counting calls checks that it fires exactly once,
    // including for an empty list.
    int calls = 0;
    std::optional<QZFormatTaxiCompanyTool::Grouping> grouping;
    QZFormatTaxiCompanyTool::formatTaxiCompanyResult(
        [&](const std::optional<QZFormatTaxiCompanyTool::Grouping> &g) {
            ++calls;
            grouping = g;
        },
        sampleCompanies());
    QCOMPARE(calls, 1);
    QVERIFY(grouping);
    // Keys come out in ascending order, with # and 3 before the letters.
    QCOMPARE(grouping->keys(), QStringList({"#", "3", "A", "B", "D", "Y"}));
    QStringList underB;
    for (const QVariantMap &r : grouping->value("B"))
        underB << r.value("tc_name").toString();
    QCOMPARE(underB, QStringList({"C1", "C3"}));
    // No key is kept without records.
    for (const auto &records : *grouping)
        QVERIFY(!records.isEmpty());

    calls = 0;
    QZFormatTaxiCompanyTool::formatTaxiCompanyResult(
        [&](const std::optional<QZFormatTaxiCompanyTool::Grouping> &g) {
            ++calls;
            grouping = g;
        },
        {});
    QCOMPARE(calls, 1);
    // An empty input list yields no grouping at all, rather than an empty one.
    QVERIFY(!grouping);
}

void PickersTest::sortAnArray()
{
    // Duplicates collapse and the order follows code points: # and digits come before capitals,
    // and lower-case a comes after Z.
    QCOMPARE(QZSelectedTaxiCompanyController::sortAnArray({"B", "#", "3", "a", "A", "B", "Z"}),
             QStringList({"#", "3", "A", "B", "Z", "a"}));
}

QZSelectedTaxiCompanyController *PickersTest::showCompanies(const QVariantList &list, CompanyRecorder *delegate)
{
    auto *picker = new QZSelectedTaxiCompanyController();
    // Delegate and list are set before a push without animation, so the picker is on top at once
    // with no clock advance.
    picker->setDelegate(delegate);
    picker->setTaxiCompanyList(list);
    nav_->pushViewController(picker, false);
    return picker;
}

QStringList PickersTest::rowTexts(QZSelectedTaxiCompanyController *picker)
{
    QStringList texts;
    // Walks every section and row through the picker's own data-source methods and prefixes each
    // cell text with its section key; an empty table gives an empty list.
    TableView *table = picker->tableView();
    for (int s = 0; s < table->numberOfSections(); ++s)
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
            texts << picker->sectionKeys().value(s) + ":" +
                         picker->cellForRowAtIndexPath(table, IndexPath(s, r))->textLabel()->text();
    return texts;
}

void PickersTest::companySectionsAndIndex()
{
    auto *picker = showCompanies(sampleCompanies(), nullptr);
    QCOMPARE(picker->title(), "选择");
    TableView *table = picker->tableView();
    QCOMPARE(picker->sectionIndexTitlesForTableView(table), QStringList({"#", "3", "A", "B", "D", "Y"}));
    // The nameless C5 gives an empty cell text under #, and B keeps list order, 北汽 before 白云.
    QCOMPARE(rowTexts(picker), QStringList({"#:", "3:3A出行", "A:ABC快车", "B:北汽出租", "B:白云出租", "D:东方出租", "Y:银建"}));
    QWidget *header = picker->viewForHeaderInSection(table, 3);
    QCOMPARE(header->findChild<QLabel *>("sectionHeaderLabel")->text(), "B");
    QCOMPARE(picker->heightForHeaderInSection(table, 3), 30.0);
    // The header was made on request for this check, and the test deletes it.
    delete header;
    auto *bar = qobject_cast<SearchBar *>(table->tableHeaderView());
    QVERIFY(bar);
    QCOMPARE(bar->placeholder(), "请输入名字");
    QCOMPARE(bar->height(), 44);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-company-list").isEmpty());

    // One company: one section, one row, one index key.
    nav_->popViewController(false);
    auto *single = showCompanies({company("Q1", "青年出租")}, nullptr);
    QCOMPARE(single->sectionIndexTitlesForTableView(single->tableView()), QStringList({"Q"}));
    QCOMPARE(rowTexts(single), QStringList({"Q:青年出租"}));
}

void PickersTest::companySearch_data()
{
    // Each text with the rows the filtered table must show. Latin case is ignored, and the literal
    // null matches no company, the nameless one included.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("出租") << "出租" << QStringList({"B:北汽出租", "B:白云出租", "D:东方出租"});
    QTest::newRow("case of Latin letters") << "abc" << QStringList({"A:ABC快车"});
    QTest::newRow("no match") << "公交" << QStringList();
    QTest::newRow("null is no name") << "null" << QStringList();
}

void PickersTest::companySearch()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    auto *picker = showCompanies(sampleCompanies(), nullptr);
    SearchBar *bar = picker->searchController()->searchBar();
    QVERIFY(UiTest::typeText(bar->textField(), text));
    QVERIFY(picker->searchController()->isActive());
    QCOMPARE(rowTexts(picker), rows);
    // The index must list each section key of the shown rows once, in row order; no rows means an
    // empty index.
    QStringList keys;
    for (const QString &row : rows)
        if (!keys.contains(row.section(':', 0, 0)))
            keys << row.section(':', 0, 0);
    QCOMPARE(picker->sectionIndexTitlesForTableView(picker->tableView()), keys);
    // The filtered list holds exactly one record per shown row.
    QCOMPARE(picker->searchResultList().size(), rows.size());
    if (text == "出租")
        QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-company-search").isEmpty());
}

void PickersTest::companySearchCancelRestoresList()
{
    auto *picker = showCompanies(sampleCompanies(), nullptr);
    SearchBar *bar = picker->searchController()->searchBar();
    QVERIFY(UiTest::typeText(bar->textField(), "银"));
    QCOMPARE(rowTexts(picker), QStringList({"Y:银建"}));
    // Cleared: nothing, until the search is cancelled.
    bar->textField()->clear();
    QCOMPARE(rowTexts(picker), QStringList());
    QVERIFY(UiTest::click(bar->cancelButton()));
    QVERIFY(!picker->searchController()->isActive());
    // Cancel brings back all seven companies, an empty field and the original list unchanged.
    QCOMPARE(rowTexts(picker).size(), 7);
    QCOMPARE(bar->text(), "");
    QCOMPARE(picker->taxiCompanyList(), sampleCompanies());
}

void PickersTest::companyTap()
{
    // Without a delegate a tap leaves the picker open.
    auto *picker = showCompanies(sampleCompanies(), nullptr);
    // Section 3, row 0 is 北汽出租, under B.
    QVERIFY(UiTest::click(picker->tableView()->cellForRowAtIndexPath(IndexPath(3, 0))));
    clock().advance(1);
    QCOMPARE(nav_->topViewController(), picker);
    nav_->popViewController(false);

    // With one: the grouped record of the row, then back, also from a search.
    CompanyRecorder recorder;
    picker = showCompanies(sampleCompanies(), &recorder);
    QVERIFY(UiTest::typeText(picker->searchController()->searchBar()->textField(), "白云"));
    // Guarded, because a tap with a delegate pops and deletes the picker.
    QPointer<QZSelectedTaxiCompanyController> guard(picker);
    // After searching 白云 the table has one section, so index (0, 0) is that company.
    QVERIFY(UiTest::click(picker->tableView()->cellForRowAtIndexPath(IndexPath(0, 0))));
    QCOMPARE(recorder.results.size(), 1);
    // The delegate gets the grouped record: the raw fields plus simple_name_Pinyin.
    QCOMPARE(recorder.results.first(), QVariantMap({{"tc_name", "C3"}, {"simple_name", "白云出租"}, {"city_id", "131"},
                                                    {"name", "C3有限公司"}, {"simple_name_Pinyin", "B"}}));
    clock().advance(1);
    UiTest::processDeferredDeletes();
    // The picker was deleted and the root screen is back on top.
    QVERIFY(!guard);
    QCOMPARE(nav_->topViewController()->title(), "注册");
}

QTEST_MAIN(PickersTest)
#include "tst_pickers.moc"
