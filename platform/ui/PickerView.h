#pragma once

#include "WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class PickerView;
class PickerWheel;

// Where a picker's rows come from. Both counts are required.
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView *pickerView) = 0;
    virtual int numberOfRowsInComponent(PickerView *pickerView, int component) = 0;
};

// The rows' look and what happens when a wheel comes to rest on a row. Every operation is optional.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual double rowHeightForComponent(PickerView *pickerView, int component)
    {
        Q_UNUSED(pickerView);
        Q_UNUSED(component);
        return 44;
    }
    // The view that shows a row. `reusingView` is a view of a row that left the wheel, or nullptr;
    // return it (filled anew) or a new view. The wheel owns what it gets. Without this operation a
    // row shows the title below in a plain label.
    virtual QWidget *viewForRow(PickerView *pickerView, int row, int component, QWidget *reusingView)
    {
        Q_UNUSED(pickerView);
        Q_UNUSED(row);
        Q_UNUSED(component);
        Q_UNUSED(reusingView);
        return nullptr;
    }
    virtual QString titleForRow(PickerView *pickerView, int row, int component)
    {
        Q_UNUSED(pickerView);
        Q_UNUSED(row);
        Q_UNUSED(component);
        return {};
    }
    // A wheel came to rest on a new row, turned by the driver (not by selectRow).
    virtual void didSelectRow(PickerView *pickerView, int row, int component)
    {
        Q_UNUSED(pickerView);
        Q_UNUSED(row);
        Q_UNUSED(component);
    }
};

// The phone's picker: wheels side by side, of equal width, each turned by a drag (it coasts and
// comes to rest on a whole row) or by a tap on a row above or below the middle. The selected row of
// each wheel sits in the band between the two lines across the middle.
class PickerView : public QWidget {
    Q_OBJECT
public:
    explicit PickerView(QWidget *parent = nullptr);
    ~PickerView() override;

    void setDataSource(PickerViewDataSource *dataSource);
    void setDelegate(PickerViewDelegate *delegate);
    PickerViewDataSource *dataSource() const { return dataSource_.get(); }
    PickerViewDelegate *delegate() const { return delegate_.get(); }

    // Asks the data source and the delegate again; selections stay where they still fit.
    void reloadAllComponents();
    void reloadComponent(int component);
    int numberOfComponents() const { return int(wheels_.size()); }
    int numberOfRowsInComponent(int component) const;

    int selectedRowInComponent(int component) const;
    // Turns the wheel to the row (no delegate call).
    void selectRow(int row, int component, bool animated);
    // The view that shows a row while it is on the wheel, or nullptr.
    QWidget *viewForRow(int row, int component) const;
    // The wheel of a component (for tests that turn it as a driver would).
    QWidget *wheel(int component) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class PickerWheel;
    void wheelCameToRest(PickerWheel *wheel, int row);
    void layoutWheels();
    void ensureLoaded();

    WeakDelegate<PickerViewDataSource> dataSource_;
    WeakDelegate<PickerViewDelegate> delegate_;
    QList<PickerWheel *> wheels_;
    bool loaded_ = false;
};
