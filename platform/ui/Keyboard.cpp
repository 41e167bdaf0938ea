/*
 * Shows an on-screen keyboard inside a PhoneWindow whenever a text input there takes the focus.
 * The Keyboard singleton watches the application's focus changes and calls showFor or hide. Those
 * slide the window's KeyboardView and post will and did show or hide notifications carrying the
 * begin and end frames, duration and curve, which noticeFrom reads back. Each input's keyboard
 * type lives in a dynamic property, and a line edit gets a validator limiting it to what that
 * type's keys can type. KeyboardView lays out its keys in buildKeys whenever the type, size, shift
 * or mode changes, and sends each tapped key to the input that Keyboard tracks.
 */
#include "Keyboard.h"

#include "Animation.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "SystemFont.h"
#include "ViewHelpers.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QValidator>

namespace {
// Dynamic property on the input holding the type as an int; its absence means Default.
const char *kTypeProperty = "ouxunKeyboardType";

// Refuses any edit that would leave a character the keyboard has no key for.
class KeyboardValidator : public QValidator {
public:
    KeyboardValidator(KeyboardType type, QObject *parent) : QValidator(parent), type_(type) {}
    State validate(QString &input, int &) const override
    {
        // The whole text is checked and a single disallowed character rejects the edit, never
        // leaving it intermediate; empty text is acceptable.
        return Keyboard::canType(type_, input) ? Acceptable : Invalid;
    }
    KeyboardType type_;
};

bool isSecure(const QWidget *input)
{
    auto *line = qobject_cast<const QLineEdit *>(input);
    // Any echo mode other than Normal counts as secure, and only a QLineEdit can be secure.
    return line && line->echoMode() != QLineEdit::Normal;
}
} // namespace

Keyboard &Keyboard::shared()
{
    // Created on first use and never deleted, so the lambdas in showFor and hide may capture this.
    static Keyboard *keyboard = new Keyboard();
    return *keyboard;
}

Keyboard::Keyboard()
{
    // Creating the singleton is what starts focus tracking, which is why KeyboardView's
    // constructor calls shared().
    connect(qApp, &QApplication::focusChanged, this, &Keyboard::focusChanged);
}

KeyboardNotice Keyboard::noticeFrom(const Notification &notification)
{
    KeyboardNotice n;
    // A missing key reads as a null rect or 0.
    n.beginFrame = notification.userInfo.value(FrameBeginUserInfoKey).toRectF();
    n.endFrame = notification.userInfo.value(FrameEndUserInfoKey).toRectF();
    n.animationDuration = notification.userInfo.value(AnimationDurationUserInfoKey).toDouble();
    n.animationCurve = notification.userInfo.value(AnimationCurveUserInfoKey).toInt();
    return n;
}

void Keyboard::setKeyboardType(QWidget *input, KeyboardType type)
{
    if (!input)
        return;
    // Compared before the property is overwritten, so only a real change can re-show the keyboard.
    const bool changed = keyboardType(input) != type;
    input->setProperty(kTypeProperty, int(type));
    if (auto *line = qobject_cast<QLineEdit *>(input)) {
        const bool restricts = type == KeyboardType::NumberPad || type == KeyboardType::PhonePad
                               || type == KeyboardType::DecimalPad || type == KeyboardType::ASCIICapable;
        // current is non-null only for a validator installed here. A foreign validator is kept: it
        // is neither replaced by a restricting type nor removed by a free one.
        auto *current = dynamic_cast<const KeyboardValidator *>(line->validator());
        if (restricts) {
            if (!line->validator() || current)
                line->setValidator(new KeyboardValidator(type, line));
        } else if (current) {
            line->setValidator(nullptr);
        }
        // The old validator is no longer installed once replaced or cleared, so it is deleted
        // later rather than left to live as long as the line edit.
        if (current)
            const_cast<KeyboardValidator *>(current)->deleteLater();
    }
    // The keyboard up for the field changes to the new one; a field that has just given up the
    // focus (a table row filled again as the focus moves on) raises nothing.
    if (changed && Keyboard::shared().input_ == input && shared().visible_ && input->hasFocus())
        shared().showFor(input);
}

KeyboardType Keyboard::keyboardType(const QWidget *input)
{
    const QVariant v = input ? input->property(kTypeProperty) : QVariant();
    return v.isValid() ? KeyboardType(v.toInt()) : KeyboardType::Default;
}

bool Keyboard::canType(KeyboardType type, const QString &text)
{
    // NumberPad rejects "12a", PhonePad accepts "+86*1#", and ASCIICapable takes only printable
    // 0x20 to 0x7E. std::all_of on empty text is true.
    auto allowed = [type](QChar c) {
        const char16_t u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        switch (type) {
        case KeyboardType::NumberPad:
            return digit;
        case KeyboardType::DecimalPad:
            return digit || u == '.';
        case KeyboardType::PhonePad:
            return digit || u == '+' || u == '*' || u == '#';
        case KeyboardType::ASCIICapable:
            return u >= 0x20 && u < 0x7f;
        default:
            return true;
        }
    };
    return std::all_of(text.cbegin(), text.cend(), allowed);
}

double Keyboard::heightFor(KeyboardType type, int screenWidth, bool secure)
{
    // Pads are 216 points high, or 226 on screens at least 414 wide. Other keyboards add a 42 or
    // 45 point strip unless the input is secure: 375 wide and not secure gives 258, secure gives
    // 216.
    const double pad = screenWidth >= 414 ? 226 : 216;
    switch (type) {
    case KeyboardType::NumberPad:
    case KeyboardType::PhonePad:
    case KeyboardType::DecimalPad:
        return pad;
    default:
        return secure ? pad : pad + (screenWidth >= 414 ? 45 : 42);
    }
}

double Keyboard::heightFor(const QWidget *input)
{
    // Measured against the input's window width; a null input has no keyboard, so its height is 0.
    return input ? heightFor(keyboardType(input), input->window()->width(), isSecure(input)) : 0.0;
}

void Keyboard::focusChanged(QWidget *, QWidget *now)
{
    // Focus moving to another window, a non-text widget or nothing hides the keyboard.
    const bool inPhone = now && qobject_cast<PhoneWindow *>(now->window());
    if (inPhone && View::isTextInput(now))
        showFor(now);
    else if (visible_)
        hide();
}

void Keyboard::post(const QString &name, const QRectF &begin, const QRectF &end)
{
    NotificationCenter::defaultCenter().post(name, nullptr,
                                             {{FrameBeginUserInfoKey, begin},
                                              {FrameEndUserInfoKey, end},
                                              {AnimationDurationUserInfoKey, kAnimationDuration},
                                              {AnimationCurveUserInfoKey, int(AnimationCurve::Keyboard)}});
}

void Keyboard::showFor(QWidget *input)
{
    auto *window = qobject_cast<PhoneWindow *>(input->window());
    if (!window)
        return;
    // Moving to another window drops the old window's keyboard at once, without animation or
    // notifications.
    if (window_ && window_ != window && visible_) {
        window_->keyboardView()->hide();
        visible_ = false;
    }
    // Only one slide may move the view at a time.
    if (animation_)
        animation_->cancel();
    KeyboardView *view = window->keyboardView();
    const KeyboardType type = keyboardType(input);
    const int w = window->width();
    const double h = heightFor(type, w, isSecure(input));
    // A keyboard already up animates from where it is, for instance to a new height; otherwise it
    // starts just below the window's bottom edge.
    const QRectF begin = (visible_ && view->isVisible()) ? QRectF(view->geometry()) : QRectF(0, window->height(), w, h);
    const QRectF end(0, window->height() - h, w, h);
    input_ = input;
    window_ = window;
    visible_ = true;
    // frame_ holds the final frame from the start, not the animated one.
    frame_ = end;
    view->setType(type, isSecure(input));
    view->setGeometry(begin.toRect());
    view->show();
    view->raise();
    post(WillShowNotification, begin, end);
    // The view belongs to its window and may be destroyed mid-slide; the guard stops the step from
    // touching it then.
    QPointer<KeyboardView> guard(view);
    animation_ = Animation::run(
        view, kAnimationDuration, AnimationCurve::Keyboard,
        [guard, begin, end](double p) {
            if (guard)
                guard->setGeometry(QRectF(begin.x(), begin.y() + (end.y() - begin.y()) * p, end.width(),
                                          begin.height() + (end.height() - begin.height()) * p)
                                       .toRect());
        },
        [this, begin, end](bool finished) {
            if (finished)
                post(DidShowNotification, begin, end);
        });
}

void Keyboard::hide()
{
    // Returning early keeps repeated focus losses from posting duplicate notifications.
    if (!visible_)
        return;
    visible_ = false;
    input_ = nullptr;
    if (animation_)
        animation_->cancel();
    // With no window there is nothing to slide; the frame is cleared instead.
    if (!window_) {
        frame_ = QRectF();
        return;
    }
    KeyboardView *view = window_->keyboardView();
    const QRectF begin = view->geometry();
    // It slides straight down to just below the window, keeping its size.
    const QRectF end(0, window_->height(), begin.width(), begin.height());
    frame_ = end;
    post(WillHideNotification, begin, end);
    QPointer<KeyboardView> guard(view);
    animation_ = Animation::run(
        view, kAnimationDuration, AnimationCurve::Keyboard,
        [guard, begin, end](double p) {
            if (guard)
                guard->move(int(begin.x()), int(std::lround(begin.y() + (end.y() - begin.y()) * p)));
        },
        [this, guard, begin, end](bool finished) {
            // The view is hidden and DidHide posted only when the slide ran to its end.
            if (!finished)
                return;
            if (guard)
                guard->hide();
            post(DidHideNotification, begin, end);
        });
}

PhoneWindow *Keyboard::window() const { return window_; }

// Forgets the window only if it is the one in use, and posts nothing.
void Keyboard::windowDestroyed(PhoneWindow *window)
{
    if (window_ != window)
        return;
    if (animation_)
        animation_->cancel();
    visible_ = false;
    input_ = nullptr;
    window_ = nullptr;
    frame_ = QRectF();
}

// ---------------------------------------------------------------------------------------------

KeyboardView::KeyboardView(PhoneWindow *window) : QWidget(window)
{
    setObjectName(QStringLiteral("keyboard"));
    // Taps on keys must not take the focus from the input, or focusChanged would hide the
    // keyboard.
    setFocusPolicy(Qt::NoFocus);
    Keyboard::shared(); // starts watching the focus
    // Stays hidden until showFor.
    hide();
}

void KeyboardView::setType(KeyboardType type, bool secure)
{
    // Mode and shift reset only for a new type or secure flag, so re-showing the same input keeps
    // them. NumbersAndPunctuation opens on the digit rows.
    if (type_ != type || secure_ != secure) {
        type_ = type;
        secure_ = secure;
        digits_ = type == KeyboardType::NumbersAndPunctuation;
        shifted_ = false;
    }
    // Rebuilt every time because the view may also have a new size.
    buildKeys();
    update();
}

void KeyboardView::resizeEvent(QResizeEvent *)
{
    buildKeys();
}

void KeyboardView::buildKeys()
{
    keys_.clear();
    const double w = width();
    const double h = height();
    const bool pad = type_ == KeyboardType::NumberPad || type_ == KeyboardType::PhonePad
                     || type_ == KeyboardType::DecimalPad;
    if (pad) {
        // Pads have no suggestion strip and form a 3×4 grid, each key inset a quarter point so
        // hairline gaps show between them.
        suggestionsHeight_ = 0;
        static const char *subs[] = {"", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
        const double kw = w / 3.0;
        const double kh = h / 4.0;
        for (int i = 0; i < 9; ++i) {
            const int r = i / 3;
            const int c = i % 3;
            // Each digit key types its own digit; the letters under it are display only.
            keys_.append({QRectF(c * kw, r * kh, kw, kh).adjusted(0.25, 0.25, -0.25, -0.25), QString::number(i + 1),
                          QLatin1String(subs[i]), QString::number(i + 1), 0, false});
        }
        const QRectF bottomLeft = QRectF(0, 3 * kh, kw, kh).adjusted(0.25, 0.25, -0.25, -0.25);
        // A NumberPad leaves the bottom-left cell without a key.
        if (type_ == KeyboardType::DecimalPad)
            keys_.append({bottomLeft, QStringLiteral("."), QString(), QStringLiteral("."), 0, true});
        else if (type_ == KeyboardType::PhonePad)
            keys_.append({bottomLeft, QStringLiteral("+ * #"), QString(), QStringLiteral("+"), 0, true});
        keys_.append({QRectF(kw, 3 * kh, kw, kh).adjusted(0.25, 0.25, -0.25, -0.25), QStringLiteral("0"), QString(),
                      QStringLiteral("0"), 0, false});
        keys_.append({QRectF(2 * kw, 3 * kh, kw, kh).adjusted(0.25, 0.25, -0.25, -0.25), QStringLiteral("⌫"),
                      QString(), QString(), Qt::Key_Backspace, true});
        return;
    }
    // The strip takes whatever lies above a number pad's height: 42 points at width 375 and height
    // 258. Secure inputs get none.
    suggestionsHeight_ = secure_ ? 0 : std::max(0.0, h - Keyboard::heightFor(KeyboardType::NumberPad, int(w)));
    const double top = suggestionsHeight_;
    const double rowH = (h - top) / 4.0;
    const double kw = w / 10.0;
    const double gap = 3;
    QStringList rows;
    if (digits_)
        rows = {QStringLiteral("1234567890"), QStringLiteral("-/:;()$&@\""), QStringLiteral(".,?!'")};
    else
        rows = {QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"), QStringLiteral("zxcvbnm")};
    for (int r = 0; r < 3; ++r) {
        const QString row = rows.at(r);
        // The third digit row has keys 1.4 times as wide, and every row is centred. At width 375
        // the nine-key middle letter row is 337.5 wide and starts at 18.75.
        const double rowWidth = (r == 2 && digits_) ? kw * 1.4 * row.size() : kw * row.size();
        const double keyW = rowWidth / row.size();
        double x = (w - rowWidth) / 2;
        for (const QChar ch : row) {
            // Shift changes both the label and the typed text.
            const QString text = shifted_ ? QString(ch).toUpper() : QString(ch);
            keys_.append({QRectF(x + gap, top + r * rowH + 6, keyW - 2 * gap, rowH - 12), text, QString(), text, 0, false});
            x += keyW;
        }
    }
    const double sideW = kw * 1.3;
    if (!digits_)
        keys_.append({QRectF(gap, top + 2 * rowH + 6, sideW - 2 * gap, rowH - 12), QStringLiteral("⇧"), QString(),
                      QString(), Qt::Key_Shift, !shifted_});
    keys_.append({QRectF(w - sideW + gap, top + 2 * rowH + 6, sideW - 2 * gap, rowH - 12), QStringLiteral("⌫"),
                  QString(), QString(), Qt::Key_Backspace, true});
    const double y = top + 3 * rowH + 6;
    const double bh = rowH - 12;
    // Labelled with the mode it switches to.
    keys_.append({QRectF(gap, y, kw * 2.5 - 2 * gap, bh), digits_ ? QStringLiteral("ABC") : QStringLiteral("123"),
                  QString(), QString(), Qt::Key_Mode_switch, true});
    // The e-mail keyboard gives part of the space bar to "@"; every letter keyboard keeps its return
    // key, which takes a form on to its next field.
    const double atW = type_ == KeyboardType::EmailAddress ? kw * 1.5 : 0;
    // On the e-mail keyboard the space bar gives up its right part to the "@" key.
    keys_.append({QRectF(kw * 2.5 + gap, y, kw * 5 - atW - 2 * gap, bh), QStringLiteral("空格"), QString(),
                  QStringLiteral(" "), 0, false});
    if (atW > 0)
        keys_.append({QRectF(kw * 7.5 - atW + gap, y, atW - 2 * gap, bh), QStringLiteral("@"), QString(),
                      QStringLiteral("@"), 0, false});
    // Its empty text makes press send a Return key event rather than a commit.
    keys_.append({QRectF(kw * 7.5 + gap, y, kw * 2.5 - 2 * gap, bh), QStringLiteral("换行"), QString(), QString(),
                  Qt::Key_Return, true});
}

QRectF KeyboardView::keyRect(const QString &text) const
{
    if (text.isEmpty())
        return {};
    for (const Key &key : keys_)
        if (text == QLatin1String("\n") ? key.special == Qt::Key_Return : key.text == text)
            return key.rect;
    return {};
}

void KeyboardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The strip height is part of the check, matching buildKeys, which gives pads none.
    const bool pad = suggestionsHeight_ == 0 && (type_ == KeyboardType::NumberPad || type_ == KeyboardType::PhonePad
                                                  || type_ == KeyboardType::DecimalPad);
    p.fillRect(rect(), pad ? QColor(186, 190, 197) : QColor(209, 212, 218));
    if (suggestionsHeight_ > 0) {
        p.fillRect(QRectF(0, 0, width(), suggestionsHeight_), QColor(236, 237, 239));
        p.setPen(QColor(200, 200, 204));
        for (int i = 1; i < 3; ++i)
            p.drawLine(QPointF(width() * i / 3.0, 10), QPointF(width() * i / 3.0, suggestionsHeight_ - 10));
    }
    for (int i = 0; i < keys_.size(); ++i) {
        const Key &k = keys_.at(i);
        QColor face = k.dark ? QColor(171, 178, 189) : QColor(255, 255, 255);
        // A pressed key swaps its light and dark faces.
        if (i == pressed_)
            face = k.dark ? QColor(255, 255, 255) : QColor(171, 178, 189);
        // On a pad, unpressed dark keys blend into the background.
        if (pad && k.dark && i != pressed_)
            face = QColor(186, 190, 197);
        QPainterPath path;
        const double radius = pad ? 0 : 5;
        // A darker copy one point lower is drawn first as the key's shadow.
        path.addRoundedRect(k.rect.translated(0, 1), radius, radius);
        p.fillPath(path, QColor(136, 138, 142));
        QPainterPath keyPath;
        keyPath.addRoundedRect(k.rect, radius, radius);
        p.fillPath(keyPath, face);
        p.setPen(Qt::black);
        // The digits of a pad share one baseline, above their letters; 0 sits in the middle.
        const bool hasSub = !k.sublabel.isEmpty() || (pad && k.label == QLatin1String("1"));
        p.setFont(systemFont(pad ? 25 : (k.label.size() > 1 ? 15 : 22)));
        QRectF labelRect = k.rect;
        if (hasSub)
            labelRect.setBottom(k.rect.center().y() + 8);
        p.drawText(labelRect, Qt::AlignCenter, k.label);
        if (hasSub) {
            p.setFont(boldSystemFont(10));
            p.drawText(QRectF(k.rect.left(), k.rect.center().y() + 7, k.rect.width(), 14), Qt::AlignCenter, k.sublabel);
        }
    }
}

void KeyboardView::mousePressEvent(QMouseEvent *event)
{
    // The first key containing the point is taken; a press between keys leaves -1.
    pressed_ = -1;
    for (int i = 0; i < keys_.size(); ++i) {
        if (keys_.at(i).rect.contains(event->position())) {
            pressed_ = i;
            break;
        }
    }
    update();
}

void KeyboardView::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = pressed_;
    pressed_ = -1;
    update();
    // A key counts only if the finger lifts on the key it pressed; sliding off cancels it.
    if (index >= 0 && index < keys_.size() && keys_.at(index).rect.contains(event->position()))
        press(keys_.at(index));
}

void KeyboardView::press(const Key &key)
{
    QWidget *input = Keyboard::shared().inputWidget();
    // Shift and mode switch work even with no input.
    if (key.special == Qt::Key_Shift) {
        shifted_ = !shifted_;
        buildKeys();
        update();
        return;
    }
    if (key.special == Qt::Key_Mode_switch) {
        digits_ = !digits_;
        shifted_ = false;
        buildKeys();
        update();
        return;
    }
    if (!input)
        return;
    if (!key.text.isEmpty()) {
        // Typed as an input method commits it, so that the field's own rules apply.
        QInputMethodEvent commit;
        commit.setCommitString(key.text);
        QCoreApplication::sendEvent(input, &commit);
        // Shift lasts for one character, then the letters go back to lowercase.
        if (shifted_) {
            shifted_ = false;
            buildKeys();
            update();
        }
        return;
    }
    // Keys that type nothing, such as backspace and return, reach the input as a key press
    // followed by its release.
    if (key.special) {
        QKeyEvent press(QEvent::KeyPress, key.special, Qt::NoModifier);
        QCoreApplication::sendEvent(input, &press);
        QKeyEvent release(QEvent::KeyRelease, key.special, Qt::NoModifier);
        QCoreApplication::sendEvent(input, &release);
    }
}
