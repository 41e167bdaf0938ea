#pragma once

#include "ScrollView.h"
#include "WeakDelegate.h"

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QMargins>
#include <QMarginsF>
#include <QPointer>
#include <QVector>
#include <QWidget>

class Animation;
class TableView;
class TableViewCell;

struct IndexPath {
    int section = -1;
    int row = -1;

    IndexPath() = default;
    IndexPath(int s, int r) : section(s), row(r) {}
    bool isValid() const { return section >= 0 && row >= 0; }
    bool operator==(const IndexPath &o) const { return section == o.section && row == o.row; }
    bool operator!=(const IndexPath &o) const { return !(*this == o); }
    bool operator<(const IndexPath &o) const { return section < o.section || (section == o.section && row < o.row); }
};
inline size_t qHash(const IndexPath &ip, size_t seed = 0) { return qHashMulti(seed, ip.section, ip.row); }

// Where the rows come from. Only the row count and the cells are required.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView *tableView)
    {
        Q_UNUSED(tableView);
        return 1;
    }
    virtual int numberOfRowsInSection(TableView *tableView, int section) = 0;
    // A cell for the row: dequeue one of the same identifier or make a new one.
    virtual TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) = 0;
    virtual QString titleForHeaderInSection(TableView *tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return {};
    }
    // The index along the right edge; empty for none.
    virtual QStringList sectionIndexTitlesForTableView(TableView *tableView)
    {
        Q_UNUSED(tableView);
        return {};
    }
    virtual int sectionForSectionIndexTitle(TableView *tableView, const QString &title, int index)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(title);
        return index;
    }
};

// Heights, header and footer views, what happens on a tap, and the table's scrolling. Every
// operation is optional.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Answered by a height operation that leaves the decision to the table.
    static constexpr double kAutomaticDimension = -1;

    virtual ~TableViewDelegate() = default;
    virtual double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
        return kAutomaticDimension;
    }
    virtual double heightForHeaderInSection(TableView *tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return kAutomaticDimension;
    }
    virtual double heightForFooterInSection(TableView *tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return kAutomaticDimension;
    }
    // A new view each time; the table owns it.
    virtual QWidget *viewForHeaderInSection(TableView *tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return nullptr;
    }
    virtual QWidget *viewForFooterInSection(TableView *tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return nullptr;
    }
    virtual void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(cell);
        Q_UNUSED(indexPath);
    }
    virtual void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
    }
    virtual void didDeselectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
    }
};

// A row of a table. Content goes into contentView(); the plain styles fill the text labels.
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    enum class Style { Default, Value1, Subtitle };
    enum class SelectionStyle { None, Default };
    enum class AccessoryType { None, DisclosureIndicator, Checkmark };

    explicit TableViewCell(const QString &reuseIdentifier = QStringLiteral("QWCell"), Style style = Style::Default,
                           QWidget *parent = nullptr);

    QString reuseIdentifier() const { return reuseIdentifier_; }
    QWidget *contentView() const { return contentView_; }
    QLabel *textLabel();
    QLabel *detailTextLabel();
    QLabel *imageView();

    void setAccessoryType(AccessoryType type);
    AccessoryType accessoryType() const { return accessoryType_; }
    void setSelectionStyle(SelectionStyle style);
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    // Shown under the content while the row is selected or pressed; the cell takes ownership.
    void setSelectedBackgroundView(QWidget *view);
    QWidget *selectedBackgroundView() const { return selectedBackground_; }
    void setBackgroundColor(const QColor &color);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // Insets of the separator under the row; the table's unless set here.
    void setSeparatorInset(const QMargins &inset);
    QMargins separatorInset() const;
    bool hasOwnSeparatorInset() const { return ownSeparatorInset_; }
    void setLayoutMargins(const QMargins &margins) { layoutMargins_ = margins; layoutSubviews(); }
    QMargins layoutMargins() const { return layoutMargins_; }

    // Called when the table hands the cell out again.
    virtual void prepareForReuse() {}

protected:
    virtual void layoutSubviews();
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TableView;
    void setSeparator(bool shown, const QColor &color, const QMargins &tableInset);
    void updateSelectedBackground();

    QString reuseIdentifier_;
    Style style_;
    QWidget *contentView_ = nullptr;
    QLabel *textLabel_ = nullptr;
    QLabel *detailTextLabel_ = nullptr;
    QLabel *imageView_ = nullptr;
    QWidget *accessoryView_ = nullptr;
    QPointer<QWidget> selectedBackground_;
    QWidget *separator_ = nullptr;
    AccessoryType accessoryType_ = AccessoryType::None;
    SelectionStyle selectionStyle_ = SelectionStyle::Default;
    QColor background_ = Qt::white;
    QMargins separatorInset_;
    QMargins tableSeparatorInset_{15, 0, 0, 0};
    QMargins layoutMargins_{15, 0, 15, 0};
    bool ownSeparatorInset_ = false;
    bool selected_ = false;
    bool highlighted_ = false;
};

// A vertically scrolling list of sections of rows. Only the rows in view have cells; a cell that
// scrolls out goes back to a pool by its reuse identifier. It scrolls as a ScrollView does; a tap
// on a row selects it and tells the delegate (which is also the table's scroll delegate).
class TableView : public ScrollView {
    Q_OBJECT
public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };
    enum class ScrollPosition { None, Top, Middle, Bottom };

    explicit TableView(Style style = Style::Plain, QWidget *parent = nullptr);
    ~TableView() override;

    Style style() const { return style_; }
    void setDataSource(TableViewDataSource *dataSource);
    void setDelegate(TableViewDelegate *delegate);
    using ScrollView::setDelegate;
    TableViewDataSource *dataSource() const { return dataSource_.get(); }
    TableViewDelegate *delegate() const { return delegate_.get(); }

    // Asks the data source again (the table also does so when it first shows).
    void reloadData();
    void reloadRowsAtIndexPaths(const QList<IndexPath> &indexPaths);
    void reloadSections(const QList<int> &sections);
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;

    TableViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);
    // A pooled cell of the identifier, or a new Cell(identifier).
    template <class Cell>
    Cell *dequeueReusableCell(const QString &identifier)
    {
        if (auto *cell = qobject_cast<Cell *>(dequeueReusableCellWithIdentifier(identifier)))
            return cell;
        return new Cell(identifier);
    }

    TableViewCell *cellForRowAtIndexPath(const IndexPath &indexPath) const;
    IndexPath indexPathForCell(const TableViewCell *cell) const;
    // The row at a point of the table's own coordinates, or an invalid path.
    IndexPath indexPathForRowAtPoint(const QPointF &point) const;
    QList<TableViewCell *> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    // In content coordinates (the top of the table header is 0).
    QRectF rectForRowAtIndexPath(const IndexPath &indexPath) const;
    QRectF rectForSection(int section) const;
    QWidget *headerViewForSection(int section) const;

    IndexPath indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const IndexPath &indexPath, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath &indexPath, bool animated);
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsSelection() const { return allowsSelection_; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    void setSectionHeaderHeight(double height);
    void setSectionFooterHeight(double height);
    // The table owns these views; their heights are their own (none for a view never sized).
    void setTableHeaderView(QWidget *view);
    void setTableFooterView(QWidget *view);
    QWidget *tableHeaderView() const { return tableHeader_; }
    QWidget *tableFooterView() const { return tableFooter_; }

    void setSeparatorStyle(SeparatorStyle style);
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorColor(const QColor &color);
    QColor separatorColor() const { return separatorColor_; }
    void setSeparatorInset(const QMargins &inset);
    QMargins separatorInset() const { return separatorInset_; }
    void setLayoutMargins(const QMargins &margins) { layoutMargins_ = margins; }
    QMargins layoutMargins() const { return layoutMargins_; }
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return background_; }
    void setSectionIndexColor(const QColor &color);
    void setSectionIndexBackgroundColor(const QColor &color);

    void scrollToRowAtIndexPath(const IndexPath &indexPath, ScrollPosition position, bool animated);

protected:
    void contentOffsetChanged() override;
    void dragDidBegin() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Kind { Header, Row, Footer };
    struct Item {
        Kind kind;
        int section;
        int row;
        double y;
        double height;
    };
    struct Section {
        int firstItem = 0;  // its header
        int rows = 0;
    };

    void rebuildLayout();
    void adoptTableEndView(QWidget *view);
    void updateVisible();
    void placeItem(int index, QWidget *widget) const;
    int itemIndex(const IndexPath &indexPath) const;
    void enqueue(TableViewCell *cell);
    void releaseItem(int index);
    void dropAllVisible();
    double offsetY() const { return contentOffset().y(); }
    void configureCell(TableViewCell *cell) const;
    double automaticHeaderHeight(int section, bool footer) const;
    void updateSectionIndex();

    Style style_;
    WeakDelegate<TableViewDataSource> dataSource_;
    WeakDelegate<TableViewDelegate> delegate_;
    QVector<Item> items_;
    QVector<Section> sections_;
    double headerHeight_ = 0;   // the table header view
    double contentHeight_ = 0;
    QHash<int, QPointer<QWidget>> visible_;
    QHash<QString, QList<QPointer<TableViewCell>>> pool_;
    IndexPath selected_;
    bool allowsSelection_ = true;
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = TableViewDelegate::kAutomaticDimension;
    double sectionFooterHeight_ = TableViewDelegate::kAutomaticDimension;
    QPointer<QWidget> tableHeader_;
    QPointer<QWidget> tableFooter_;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    QColor separatorColor_ = QColor(200, 199, 204);
    QMargins separatorInset_{15, 0, 0, 0};
    QMargins layoutMargins_{15, 0, 15, 0};
    QColor background_;
    QWidget *sectionIndex_ = nullptr;
    // A tap in progress.
    IndexPath pressedRow_;
    bool inLayout_ = false;
    bool loaded_ = false;
};
