#pragma once

#include "WeakDelegate.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class Button;
class SearchController;
class TextField;

// Told whenever the search text changes while searching, and when searching starts or ends.
class SearchResultsUpdating {
public:
    virtual ~SearchResultsUpdating() = default;
    virtual void updateSearchResultsForSearchController(SearchController *searchController) = 0;
};

// The phone's search bar: a rounded field with a magnifier and a placeholder on a grey bar, and a
// "取消" button that shows at its right while searching.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    TextField *textField() const { return field_; }
    Button *cancelButton() const { return cancel_; }
    void setShowsCancelButton(bool shows);

signals:
    void textDidBeginEditing();
    void textDidChange(const QString &text);
    void cancelButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutBar();

    TextField *field_ = nullptr;
    Button *cancel_ = nullptr;
    bool showsCancel_ = false;
};

// Searching in place: the results show in the screen that owns the controller (no separate results
// screen), the list is not dimmed and the navigation bar stays. Tapping into the bar starts
// searching (active); "取消" clears the text, ends editing and stops searching. The updater hears
// of every change of the text while active and of both changes of the active state.
class SearchController : public QObject {
    Q_OBJECT
public:
    explicit SearchController(QObject *parent = nullptr);
    ~SearchController() override;

    // Made with the controller; whoever shows it (a table's header) takes ownership.
    SearchBar *searchBar() const { return bar_; }
    void setSearchResultsUpdater(SearchResultsUpdating *updater) { updater_ = updater; }
    SearchResultsUpdating *searchResultsUpdater() const { return updater_.get(); }

    bool isActive() const { return active_; }
    void setActive(bool active);

signals:
    void activeChanged(bool active);

private:
    void update();

    QPointer<SearchBar> bar_;
    WeakDelegate<SearchResultsUpdating> updater_;
    bool active_ = false;
};
