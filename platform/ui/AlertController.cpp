/*
 * Builds a modal alert or action sheet whose actions are gathered before the view loads, then laid
 * out as buttons on white cards over a dimmed full-window backdrop. viewDidLoad creates the labels
 * and one button per action. viewDidLayoutSubviews positions them using displayIndex and
 * layoutTexts. show() puts the controller on the key window's alert layer and fades it in. A
 * tapped button goes through tapAction to close, which fades out, deletes the controller, and only
 * then runs the action's handler. When the controller is instead presented by another controller,
 * close dismisses it through that path.
 */
#include "AlertController.h"

#include "Animation.h"
#include "Button.h"
#include "Label.h"
#include "PhoneWindow.h"
#include "ScrollView.h"
#include "SystemFont.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kTint(0, 122, 255);
const QColor kDestructive(255, 59, 48);
const QColor kHairline(0, 0, 0, 46);

// A rounded white card with hairlines between its rows.
class AlertBox : public QWidget {
public:
    explicit AlertBox(QWidget *parent) : QWidget(parent) {}
    // Hairline segments in the card's own coordinates, rebuilt on each layout and drawn over the
    // fill.
    QList<QLineF> lines;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 13, 13);
        p.fillPath(path, QColor(248, 248, 248));
        p.setPen(QPen(kHairline, 0.5));
        for (const QLineF &l : std::as_const(lines))
            p.drawLine(l);
    }
};

// A one-pixel image that the button stretches over its whole face as the highlighted background.
QPixmap solid(const QColor &c)
{
    QPixmap pm(1, 1);
    pm.fill(c);
    return pm;
}
} // namespace

AlertController::AlertController(const QString &title, const QString &message, Style style)
    : message_(message), style_(style)
{
    setObjectName(style == Style::Alert ? QStringLiteral("alert") : QStringLiteral("actionSheet"));
    setTitle(title);
    setModalPresentationStyle(PresentationStyle::OverFullScreen);
    setModalTransitionStyle(TransitionStyle::CrossDissolve);
    // The controller covers the whole window, and its own paintEvent draws the dimming, so the
    // default background is cleared.
    setBackgroundColor(Qt::transparent);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AlertController::addAction(const QString &title, AlertAction::Style style, std::function<void()> handler)
{
    actions_.append({title, style, std::move(handler)});
    // Buttons are built only in viewDidLoad, so an action added after that has no button.
    if (isViewLoaded())
        qWarning("An action added to an alert on show is not shown");
}

// Returns the action's position among the buttons as shown, or -1 when the index is not an action.
// Example: in an alert with [Cancel, OK], the order is first [1, 0]; the last entry is a cancel,
// so it is swapped to [0, 1], and Cancel shows first, on the left. With [Delete, Cancel, OK] the
// order is [0, 2, 1].
int AlertController::displayIndex(int actionIndex) const
{
    // The cancel button comes last, except in a two-button alert, where it sits on the left.
    QList<int> order;
    for (int i = 0; i < actions_.size(); ++i)
        if (actions_.at(i).style != AlertAction::Style::Cancel)
            order.append(i);
    for (int i = 0; i < actions_.size(); ++i)
        if (actions_.at(i).style == AlertAction::Style::Cancel)
            order.append(i);
    if (style_ == Style::Alert && order.size() == 2 && actions_.at(order.last()).style == AlertAction::Style::Cancel)
        std::swap(order[0], order[1]);
    return int(order.indexOf(actionIndex));
}

void AlertController::viewDidLoad()
{
    box_ = new AlertBox(this);
    titleLabel_ = new Label(title(), box_);
    titleLabel_->setObjectName(QStringLiteral("alertTitle"));
    // A message taller than the screen leaves scrolls in its own view, so that the title and the
    // buttons stay on screen.
    messageScrollView_ = new ScrollView(box_);
    messageScrollView_->setObjectName(QStringLiteral("alertMessageScrollView"));
    messageLabel_ = new Label(message_, messageScrollView_->contentView());
    messageLabel_->setObjectName(QStringLiteral("alertMessage"));
    for (QLabel *l : {titleLabel_, messageLabel_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    if (style_ == Style::Alert) {
        titleLabel_->setFont(boldSystemFont(17));
        messageLabel_->setFont(systemFont(13));
    } else {
        titleLabel_->setFont(boldSystemFont(13));
        messageLabel_->setFont(systemFont(13));
        for (QLabel *l : {titleLabel_, messageLabel_}) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, QColor(143, 142, 148));
            l->setPalette(pal);
        }
    }
    titleLabel_->setVisible(!title().isEmpty());
    messageScrollView_->setVisible(!message_.isEmpty());
    for (int i = 0; i < actions_.size(); ++i) {
        const AlertAction &a = actions_.at(i);
        const bool sheetCancel = style_ == Style::ActionSheet && a.style == AlertAction::Style::Cancel;
        // In a sheet, cancel buttons go onto a separate card, created for the first of them.
        if (sheetCancel && !cancelBox_)
            cancelBox_ = new AlertBox(this);
        auto *b = new Button(sheetCancel ? cancelBox_ : box_);
        b->setObjectName(QStringLiteral("alertAction%1").arg(i));
        b->setTitle(a.title);
        b->setTitleColor(a.style == AlertAction::Style::Destructive ? kDestructive : kTint);
        b->setTitleColor(a.style == AlertAction::Style::Destructive ? kDestructive : kTint, Button::Highlighted);
        b->setBackgroundImage(StretchableImage(solid(QColor(0, 0, 0, 26))), Button::Highlighted);
        const double size = style_ == Style::Alert ? 17 : 20;
        b->setFont(a.style == AlertAction::Style::Cancel ? boldSystemFont(size) : systemFont(size));
        // The action index is captured, so tapAction finds the handler in actions_ at tap time.
        connect(b, &QAbstractButton::clicked, this, [this, i] { tapAction(i); });
        buttons_.append(b);
    }
}

void AlertController::viewDidLayoutSubviews()
{
    if (!box_)
        return;
    auto *box = static_cast<AlertBox *>(box_);
    box->lines.clear();
    const int W = width();
    const int H = height();
    if (style_ == Style::Alert) {
        const int boxW = 270;
        const int textW = boxW - 32;
        const int n = int(buttons_.size());
        // Two buttons share one 44-point row side by side; any other count stacks one row per
        // button.
        const int buttonsH = n == 2 ? 44 : 44 * n;
        // The text room is the screen height less both screen margins, the button rows, and 20
        // points of padding above and below the texts.
        const int textsH = layoutTexts(textW, H - 2 * kScreenMargin - buttonsH - 40, 4, 20);
        int y = 20 + textsH + 20;
        if (n == 2) {
            box->lines.append(QLineF(0, y, boxW, y));
            box->lines.append(QLineF(boxW / 2.0, y, boxW / 2.0, y + 44));
            for (int i = 0; i < n; ++i)
                buttons_.at(i)->setGeometry(displayIndex(i) == 0 ? 0 : boxW / 2, y, boxW / 2, 44);
            y += 44;
        } else {
            // Slots are filled in display order, so each row's hairline and position follow
            // displayIndex rather than the order the actions were added.
            for (int slot = 0; slot < n; ++slot) {
                for (int i = 0; i < n; ++i) {
                    if (displayIndex(i) == slot) {
                        box->lines.append(QLineF(0, y, boxW, y));
                        buttons_.at(i)->setGeometry(0, y, boxW, 44);
                        y += 44;
                    }
                }
            }
        }
        // The card is 270 points wide and centred on the window, with the height the rows reached.
        box_->setGeometry((W - boxW) / 2, (H - y) / 2, boxW, y);
        return;
    }
    // Action sheet: the actions in a card over a separate cancel card, at the bottom.
    const int margin = 10;
    const int boxW = W - 2 * margin;
    const int textW = boxW - 32;
    int y = 0;
    if (!titleLabel_->isHidden() || !messageScrollView_->isHidden()) {
        int actionsH = 0;
        for (Button *b : std::as_const(buttons_))
            actionsH += b->parentWidget() == cancelBox_ ? 57 + 8 : 57;
        y = 14 + layoutTexts(textW, H - kScreenMargin - margin - actionsH - 28, 2, 14) + 14;
    }
    Button *cancel = nullptr;
    for (int i = 0; i < buttons_.size(); ++i) {
        if (buttons_.at(i)->parentWidget() == cancelBox_) {
            cancel = buttons_.at(i);
            continue;
        }
        // A hairline separates rows only when something sits above them, so the first action of a
        // sheet without texts has none.
        if (y > 0)
            box->lines.append(QLineF(0, y, boxW, y));
        buttons_.at(i)->setGeometry(0, y, boxW, 57);
        y += 57;
    }
    int bottom = H - margin;
    if (cancelBox_) {
        cancelBox_->setGeometry(margin, bottom - 57, boxW, 57);
        // cancelBox_ exists only once a cancel button was put on it, so cancel is set whenever
        // this branch runs.
        cancel->setGeometry(0, 0, boxW, 57);
        bottom -= 57 + 8;
    }
    box_->setGeometry(margin, bottom - y, boxW, y);
    // With no texts and only a cancel action, the main card has no height and is hidden.
    box_->setVisible(y > 0);
}

// Sizes the visible title and message inside room, starting at top, and returns the height used.
// Example: with room 400, gap 4, a title needing 300 and a message needing 500, the title is
// capped at max(lineH, 200 - 4) = 196. The message starts 200 below top and gets min(500, 200) =
// 200, scrolling over the rest. The result is 400.
int AlertController::layoutTexts(int textW, int room, int gap, int top)
{
    // The title keeps at most half the room when there is a message (its last line then ends in
    // "…"); the message takes the rest and scrolls when it is taller.
    const bool title = !titleLabel_->isHidden();
    const bool message = !messageScrollView_->isHidden();
    const int lineH = QFontMetrics(titleLabel_->font()).height();
    int y = top;
    if (title) {
        const int limit = std::max(lineH, (message ? room / 2 : room) - gap);
        const int h = std::min(titleLabel_->heightForWidth(textW), limit);
        titleLabel_->setGeometry(16, y, textW, h);
        y += h + gap;
    }
    if (message) {
        const int whole = messageLabel_->heightForWidth(textW);
        // The message is never shorter than one title line, unless its whole height is less, even
        // when that overruns room.
        const int h = std::max(std::min(whole, room - (y - top)), std::min(whole, lineH));
        messageScrollView_->setGeometry(16, y, textW, h);
        // The label keeps its full height and the scroll view's content size matches it, so the
        // part beyond h scrolls instead of being clipped.
        messageLabel_->setGeometry(0, 0, textW, whole);
        messageScrollView_->setContentSize(QSizeF(textW, whole));
        y += h;
    }
    return y - top;
}

void AlertController::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 102));
}

// Accepting the press keeps it from passing on to the parent widget, so taps outside the card do
// nothing.
void AlertController::mousePressEvent(QMouseEvent *event)
{
    // The dimmed area takes the touch and does nothing with it.
    event->accept();
}

bool AlertController::show()
{
    PhoneWindow *window = PhoneWindow::keyWindow();
    // Refuses a second show, a controller that is already presented or has a parent, and a missing
    // key window; the caller must then dispose of the controller itself.
    if (!window || standalone_ || presentingViewController() || parentWidget()) {
        qWarning("Cannot show the alert \"%s\"", qPrintable(title()));
        return false;
    }
    standalone_ = true;
    loadViewIfNeeded();
    window->addAlertLayer(this);
    setGeometry(window->rect());
    QWidget::show();
    beginAppearanceTransition(true, true);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    QPointer<AlertController> self(this);
    appearing_ = Animation::run(this, kFadeDuration, AnimationCurve::EaseInOut, [effect](double p) { effect->setOpacity(p); },
                   [self](bool) {
                       if (!self)
                           return;
                       // Removing the effect at the end of the fade-in is what lets close()
                       // install its own fade-out effect without this callback later removing it.
                       self->setGraphicsEffect(nullptr);
                       self->endAppearanceTransition();
                   });
    return true;
}

void AlertController::tapAction(int index)
{
    // Ignores taps while closing, so a second tap during the fade-out cannot run a second handler.
    if (closing_ || index < 0 || index >= actions_.size())
        return;
    emit actionTapped(index);
    close(actions_.at(index).handler);
}

void AlertController::close(std::function<void()> then)
{
    closing_ = true;
    // When presented by another controller, dismissal goes through that controller and the handler
    // is handed to it.
    if (!standalone_) {
        dismissViewController(true, std::move(then));
        return;
    }
    // A tap while it still fades in: the fade-in ends first, its effect is gone before the fade-out's.
    if (appearing_ && appearing_->isRunning())
        appearing_->finish();
    beginAppearanceTransition(false, true);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1);
    setGraphicsEffect(effect);
    QPointer<AlertController> self(this);
    Animation::run(this, kFadeDuration, AnimationCurve::EaseInOut, [effect](double p) { effect->setOpacity(1.0 - p); },
                   [self, then](bool) {
                       if (self) {
                           self->endAppearanceTransition();
                           self->hide();
                           self->deleteLater();
                       }
                       // The handler runs after the alert is hidden and scheduled for deletion,
                       // and it still runs if the controller is already gone.
                       if (then)
                           then();
                   });
}
