/*
 * Holds helpers that screens and services share: bar buttons and alerts, delayed status messages,
 * emptiness and format checks, text measurement, hex colours, bank-card masking, time arithmetic,
 * API addresses and request signing, JSON parsing, and replacing the stored driver profile. Two
 * pieces of state live outside the calls. One is keptDeviceUUID in this file, which
 * setKeptDeviceUUID must fill before getCurrentDeviceUUID can return it. The other is the
 * "signTime" entry in UserDefaults, written by getSign and read back by getTimestamp, so a
 * request's timestamp must be read after its signature is made.
 */
#include "Public.h"

#include "AlertController.h"
#include "Button.h"
#include "Images.h"
#include "LookValues.h"
#include "NavigationItem.h"
#include "SystemFont.h"

#include "AppSettings.h"
#include "Clock.h"
#include "JsonText.h"
#include "Label.h"
#include "QZUserInformationTool.h"
#include "StatusOverlay.h"
#include "UserDefaults.h"
#include "UserModelInRun.h"
#include "ValueText.h"

#include <QCryptographicHash>
#include <QFont>
#include <QLabel>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Empty until setKeptDeviceUUID is called, and getCurrentDeviceUUID returns "" until then.
QString keptDeviceUUID;

bool matchesWhole(const QString &pattern, const QString &text)
{
    // Only a null QString is rejected here; an empty, non-null one still goes to the pattern.
    if (text.isNull())
        return false;
    // anchoredPattern makes the whole text match, so a valid number with extra characters around
    // it fails.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    return re.match(text).hasMatch();
}

// A clear button with one image view; the image switches to the second one while the button is
// checked (selected).
BarButtonItem *barButtonItem(const QString &normalImage, const QString &selectImage, std::function<void()> action,
                             QObject *target, bool left)
{
    const QSize size = left ? Look::leftBarButtonSize : Look::rightBarButtonSize;
    auto *button = new Button();
    button->setObjectName(left ? QStringLiteral("leftBarButton") : QStringLiteral("rightBarButton"));
    button->resize(size);
    auto *imageView = new Label(button);
    imageView->setObjectName(QStringLiteral("barButtonImage"));
    imageView->setScaledContents(true);
    const QSize imageSize = Look::barButtonImageSize;
    // The image's centre lies 9 points from the button's left (or right) edge, vertically centred.
    const int x = left ? 9 - imageSize.width() / 2 : size.width() - 9 - imageSize.width() / 2;
    imageView->setGeometry(x, (size.height() - imageSize.height()) / 2, imageSize.width(), imageSize.height());
    imageView->setPixmap(imageNamed(normalImage));
    // The lambda keeps its own copies of both image names, and the connection ends with imageView.
    QObject::connect(button, &QAbstractButton::toggled, imageView, [imageView, normalImage, selectImage](bool on) {
        imageView->setPixmap(imageNamed(on ? selectImage : normalImage));
    });
    // With no target or no action the button gets no click handler. Because target is the
    // connection's context, the action stops running once target is destroyed.
    if (target && action)
        QObject::connect(button, &QAbstractButton::clicked, target, [action] { action(); });
    return new BarButtonItem(button);
}
} // namespace

BarButtonItem *Public::getLeftBarButtonItemWithnormalImage(const QString &normalImage, const QString &selectImage,
                                                           std::function<void()> action, QObject *target)
{
    return barButtonItem(normalImage, selectImage, std::move(action), target, true);
}

BarButtonItem *Public::getOneRightBarButtonItemWithnormalImage(const QString &normalImage, const QString &selectImage,
                                                               std::function<void()> action, QObject *target)
{
    return barButtonItem(normalImage, selectImage, std::move(action), target, false);
}

AlertController *Public::showAlertVIewWithTitle(const QString &title, const QString &message)
{
    auto *alert = new AlertController(title, message);
    alert->addAction(QStringLiteral("确定"), AlertAction::Style::Default);
    if (!alert->show()) {
        // No window to show it on: nothing is left behind.
        alert->deleteLater();
        return nullptr;
    }
    return alert;
}

void Public::showSuccessMessage(const QString &text) { showMessage(text, 1); }

void Public::showErrorMessage(const QString &text) { showMessage(text, 0); }

void Public::showMessage(const QString &text, int successOrFailed)
{
    auto &overlay = StatusOverlay::shared();
    // These settings go on the shared overlay right away, so they also apply to anything else
    // shown on it.
    overlay.setDefaultMask(StatusOverlay::Mask::Black);
    overlay.setMinimumDismissTime(1.0);
    // Runs half a second later with the overlay as context. Only the value 1 means success; any
    // other value shows an error.
    after(0.5, &overlay, [text, successOrFailed] {
        if (successOrFailed == 1)
            StatusOverlay::shared().showSuccess(text);
        else
            StatusOverlay::shared().showError(text);
    });
}

bool Public::checkEmptyWithString(const QVariant &value)
{
    if (!value.isValid() || ValueText::isJsonNull(value))
        return true;
    // Only text values are checked for the placeholder spellings; a number such as 0 or a list is
    // never empty.
    if (ValueText::isText(value)) {
        const QString s = value.toString();
        return s.isEmpty() || s == QLatin1String("<null>") || s == QLatin1String("(null)");
    }
    return false;
}

bool Public::isEmptyOrWhiteSpace(const QVariant &value)
{
    if (!value.isValid() || ValueText::isJsonNull(value))
        return true;
    const QString s = value.toString();
    int start = 0;
    int end = s.size();
    // Only spaces and tabs are trimmed: " \t " is blank, but " \n" is not.
    while (start < end && (s[start] == QLatin1Char(' ') || s[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (s[end - 1] == QLatin1Char(' ') || s[end - 1] == QLatin1Char('\t')))
        --end;
    return start == end;
}

// Only ASCII digits count: \d would also take other scripts' digits.
bool Public::checkPhoneNumber(const QString &text)
{
    // Accepts 11 digits starting with 1, or 0 followed by 10 or 11 more digits.
    return matchesWhole(QStringLiteral("(^(1[0-9])[0-9]{9}$)|(^0[0-9]{10,11}$)"), text);
}

bool Public::checkEmailNumber(const QString &text)
{
    return matchesWhole(QStringLiteral("(^([a-zA-Z0-9_-])+@([a-zA-Z0-9_-])+((\\.[a-zA-Z0-9_-]{2,3}){1,2})$)"), text);
}

bool Public::checkBankCardNumber(const QString &text)
{
    return matchesWhole(QStringLiteral("(^[0-9]{16}$)|(^[0-9]{19}$)"), text);
}

bool Public::validateIdentityCard(const QString &text)
{
    // Needed because matchesWhole lets an empty non-null string through to the pattern.
    if (text.isEmpty())
        return false;
    // Fifteen or eighteen characters, all digits except that the last may be x or X.
    return matchesWhole(QStringLiteral("^([0-9]{14}|[0-9]{17})([0-9]|[xX])$"), text);
}

int Public::count_the_number_of_letters_and_Numbers_withString(const QString &text)
{
    int n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only ASCII letters and digits are counted.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            ++n;
    }
    return n;
}

// Both measure in the font the views draw the text in, at its own size: a measurement in a larger
// size scaled down lands a fraction of a point off what is drawn.
QSizeF Public::calculateStringSizeWithtextstring(const QString &text, double fontSize)
{
    QString s = text;
    // Removing '\r' makes a CRLF break count once, as a single '\n'.
    s.remove(QLatin1Char('\r'));
    // Any text with at least one ASCII letter or digit is measured with one extra space at its
    // end.
    if (count_the_number_of_letters_and_Numbers_withString(s) > 0)
        s += QLatin1Char(' ');
    const QFontMetricsF fm(systemFont(fontSize));
    // The huge box keeps the text from wrapping, so only explicit breaks start new lines. The
    // height comes from here, and the width from the widest line below.
    const QRectF r = fm.boundingRect(QRectF(0, 0, 1e7, 1e7), Qt::AlignLeft | Qt::AlignTop, s);
    double width = 0;
    for (const QString &line : s.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return {std::ceil(width), std::ceil(r.height())};
}

QRectF Public::calculateStringRectWithtextString(const QString &text, double fontSize, double width)
{
    QString s = text;
    s.remove(QLatin1Char('\r'));
    // Wraps at the given width; both the width and the height are then rounded up to whole points.
    const QRectF r = wrappedTextRect(systemFont(fontSize), s, width);
    return {r.x(), r.y(), std::ceil(r.width()), std::ceil(r.height())};
}

QColor Public::colorWithHexString(const QString &text)
{
    QString s = text.trimmed().toUpper();
    // Length is checked before the prefixes are stripped: "#FFF" gives transparent black, and
    // "0xFFFFFF" is stripped down to six digits.
    if (s.size() < 6)
        return QColor(0, 0, 0, 0);
    if (s.startsWith(QLatin1String("0X")))
        s = s.mid(2);
    if (s.startsWith(QLatin1Char('#')))
        s = s.mid(1);
    // Anything but six characters after stripping gives transparent black (alpha 0).
    if (s.size() != 6)
        return QColor(0, 0, 0, 0);
    auto hexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        return -1;
    };
    // Reading a pair stops at its first character that is not a hex digit.
    auto pair = [&](int at) {
        int value = 0;
        for (int i = at; i < at + 2; ++i) {
            const int d = hexDigit(s[i]);
            if (d < 0)
                break;
            value = value * 16 + d;
        }
        return value;
    };
    return QColor(pair(0), pair(2), pair(4));
}

QStringList Public::stringComponentsSeparatedByString(const QString &separator, const QString &text)
{
    QString s = text;
    // chop(1) removes one character. With a one-character separator that is the trailing
    // separator, so "a,b," splits into "a" and "b".
    if (!separator.isEmpty() && s.endsWith(separator))
        s.chop(1);
    if (separator.isEmpty())
        return {s};
    return s.split(separator);
}

QString Public::formatBankCardNumber(const QString &number)
{
    if (checkEmptyWithString(number))
        return QString();
    QString masked;
    // Each full group of four becomes "**** " and a shorter tail is kept. With 16 digits that
    // gives four masks (20 characters); the even length drops the last "**** " and appends the
    // final four digits, giving "**** **** **** 1234". With 19 digits the three-digit tail stays
    // as it is.
    for (int i = 0; i < number.size(); i += 4) {
        const QString group = number.mid(i, 4);
        masked += group.size() == 4 ? QStringLiteral("**** ") : group;
    }
    if (number.size() % 2 == 0) {
        // Too short to mask: cutting five characters would reach before the start.
        if (masked.size() < 5)
            return number;
        masked.chop(5);
        masked += number.right(4);
    }
    return masked;
}

QString Public::getCurrentTime() { return Clock::nowDateTime().toLocalTime().toString(kTimeFormat); }

double Public::getDifferenceBetweenNowToLaterTime(const QString &time)
{
    // The text carries no zone, so it is read as local time.
    const QDateTime later = QDateTime::fromString(time, kTimeFormat);
    if (!later.isValid())
        return 0;
    // Seconds until that time, negative once it has passed. An unparsable text also gives 0, the
    // same as a time equal to now.
    return later.toMSecsSinceEpoch() / 1000.0 - Clock::nowSeconds();
}

QString Public::getCurrentDeviceUUID() { return checkEmptyWithString(keptDeviceUUID) ? QString("") : keptDeviceUUID; }

void Public::setKeptDeviceUUID(const QString &uuid) { keptDeviceUUID = uuid; }

QUrl Public::getURLWithInterface(const QString &interface, const QString &serverPath)
{
    // serverPath is joined to interface with no separator added, so it must already end with one.
    const QString text = !serverPath.isEmpty()
        ? serverPath + interface
        : QStringLiteral("http://%1/taxi/index.php/Mobile/").arg(AppSettings::apiHost()) + interface;
    const QUrl url(text, QUrl::StrictMode);
    // StrictMode rejects malformed text, and a URL with no scheme is refused too; both give an
    // empty QUrl.
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

QString Public::getSign(const QStringList &values)
{
    // Whole seconds with "000" appended: for example, 12.9 seconds gives "12000".
    const qint64 seconds = static_cast<qint64>(std::floor(Clock::nowSeconds()));
    const QString time = QString::number(seconds) + QStringLiteral("000");
    // getTimestamp returns exactly this string until the next getSign overwrites it.
    UserDefaults::standard().setValue(QStringLiteral("signTime"), time);
    // The values are joined with no separator, followed by the time and then the salt; the MD5
    // comes back as lowercase hex.
    return md5String(values.join(QString()) + time + AppSettings::signSalt());
}

QString Public::getTimestamp() { return UserDefaults::standard().string(QStringLiteral("signTime")); }

QString Public::md5String(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QVariant Public::convertJsonStringToDictionary(const QString &text)
{
    QJsonParseError error{};
    // Lone surrogates are replaced before parsing, so they do not turn into a parse error.
    const QJsonDocument doc = QJsonDocument::fromJson(JsonText::withLoneSurrogatesReplaced(text.toUtf8()), &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        return {};
    return doc.toVariant();
}

void Public::handingPersonalInformationSource(const QVariantMap &reply)
{
    auto &store = QZUserInformationTool::shareQZUserInformationTool();
    // The old account is removed first, and the new one is saved only after every field is copied.
    store.removeAccount();
    QZUserInformationModel model;
    for (const QString &field : QZUserInformationModel::fieldNames()) {
        // The model's user_id field is read from the reply's "id" key.
        const QString key = field == QLatin1String("user_id") ? QStringLiteral("id") : field;
        model.setValue(field, ValueText::describe(reply.value(key)));
    }
    auto &run = UserModelInRun::SharedModel();
    // The two QR values go to the in-run model only, not to the saved account.
    run.setAlipay_qr(reply.value(QStringLiteral("alipay_qr")));
    run.setWx_qr(reply.value(QStringLiteral("wx_qr")));
    store.saveAccount(model);
}
