/*
 * Builds the search bar, a text field over a grey strip with a painted magnifier and a cancel
 * button, and the controller that turns the bar's signals into an active state. Beginning to edit
 * switches the controller on, and the cancel button switches it off. Text changes reach the
 * updater only while active. Each change of the active state shows or hides the cancel button
 * through setShowsCancelButton, which lays out the bar again, and then tells the updater.
 */
#include "SearchController.h"

#include "Button.h"
#include "SystemFont.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kCancelWidth = 52;
constexpr int kFieldInset = 8;
constexpr int kFieldHeight = 28;
} // namespace

SearchBar::SearchBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchBar"));
    field_ = new TextField(this);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setFont(systemFont(14));
    field_->setTextColor(QColor(51, 51, 51));
    cancel_ = new Button(this);
    cancel_->setObjectName(QStringLiteral("searchCancelButton"));
    cancel_->setTitle(QStringLiteral("取消"));
    cancel_->setFont(systemFont(15));
    cancel_->setTitleColor(QColor(0, 122, 255));
    cancel_->hide();
    connect(field_, &TextField::editingDidBegin, this, &SearchBar::textDidBeginEditing);
    connect(field_, &QLineEdit::textChanged, this, &SearchBar::textDidChange);
    // Return only ends editing: the text and the active state stay as they are.
    connect(field_, &QLineEdit::returnPressed, field_, [this] { View::endEditing(field_); });
    connect(cancel_, &Button::clicked, this, &SearchBar::cancelButtonClicked);
    resize(320, 44);
}

QString SearchBar::text() const { return field_->text(); }
void SearchBar::setText(const QString &text) { field_->setText(text); }
QString SearchBar::placeholder() const { return field_->placeholderText(); }
void SearchBar::setPlaceholder(const QString &placeholder) { field_->setPlaceholderText(placeholder); }

void SearchBar::setShowsCancelButton(bool shows)
{
    showsCancel_ = shows;
    cancel_->setVisible(shows);
    layoutBar();
}

void SearchBar::resizeEvent(QResizeEvent *) { layoutBar(); }

void SearchBar::layoutBar()
{
    // With the bar 320 wide and the cancel button showing, the field spans x 34 to 264. That lies
    // inside the white box paintEvent draws from the same sums, x 8 to 268.
    const int right = showsCancel_ ? kCancelWidth : kFieldInset;
    const int y = (height() - kFieldHeight) / 2;
    // The field leaves room for the magnifier that the bar draws.
    field_->setGeometry(kFieldInset + 26, y, width() - kFieldInset - right - 30, kFieldHeight);
    cancel_->setGeometry(width() - kCancelWidth, 0, kCancelWidth, height());
    update();
}

void SearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(201, 201, 206));
    const int right = showsCancel_ ? kCancelWidth : kFieldInset;
    const QRectF box(kFieldInset, (height() - kFieldHeight) / 2.0, width() - kFieldInset - right, kFieldHeight);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    p.fillPath(path, Qt::white);
    // The magnifier.
    p.setPen(QPen(QColor(142, 142, 147), 1.5));
    const QPointF c(box.left() + 14, box.center().y() - 1.5);
    p.drawEllipse(c, 5, 5);
    p.drawLine(c + QPointF(3.6, 3.6), c + QPointF(7, 7));
}

// The bar starts without a parent. bar_ is a QPointer, so it reads null once whoever took the bar
// deletes it.
SearchController::SearchController(QObject *parent) : QObject(parent), bar_(new SearchBar())
{
    connect(bar_, &SearchBar::textDidBeginEditing, this, [this] { setActive(true); });
    connect(bar_, &SearchBar::textDidChange, this, [this] {
        if (active_)
            update();
    });
    connect(bar_, &SearchBar::cancelButtonClicked, this, [this] { setActive(false); });
}

SearchController::~SearchController()
{
    // A bar nobody took goes with the controller.
    if (bar_ && !bar_->parent())
        delete bar_;
}

void SearchController::setActive(bool active)
{
    // A repeated call with the same state does nothing, so a second begin-editing neither emits
    // activeChanged again nor calls the updater.
    if (active == active_)
        return;
    active_ = active;
    if (bar_) {
        bar_->setShowsCancelButton(active);
        if (!active) {
            // Signals are blocked so clearing the text emits no textDidChange. The updater hears
            // once, from update() below, with the text already empty.
            const QSignalBlocker quiet(bar_);
            bar_->setText(QString());
            View::endEditing(bar_);
        }
    }
    emit activeChanged(active);
    update();
}

void SearchController::update()
{
    // With no updater set, get() yields null and nothing is called.
    if (SearchResultsUpdating *updater = updater_.get())
        updater->updateSearchResultsForSearchController(this);
}
