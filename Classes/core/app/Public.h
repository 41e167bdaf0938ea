#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>

class AlertController;
class BarButtonItem;
class QObject;

// Small decisions that screens and services of the whole app share. Class operations only.
class Public {
public:
    Public() = delete;

    // Status-overlay messages, shown half a second after the call.
    static void showSuccessMessage(const QString &text);
    static void showErrorMessage(const QString &text);
    static void showMessage(const QString &text, int successOrFailed);

    // Navigation-bar items of one image: the left one a 64 x 44 button with the 18 x 18 image at
    // its left edge, the right one a 44 x 44 button with the image at its right edge. A tap runs
    // the action while the target lives. The second image shows only on a selected button.
    static BarButtonItem *getLeftBarButtonItemWithnormalImage(const QString &normalImage, const QString &selectImage,
                                                              std::function<void()> action, QObject *target);
    static BarButtonItem *getOneRightBarButtonItemWithnormalImage(const QString &normalImage,
                                                                  const QString &selectImage,
                                                                  std::function<void()> action, QObject *target);
    template <class T>
    static BarButtonItem *getLeftBarButtonItemWithnormalImage(const QString &normalImage, const QString &selectImage,
                                                              void (T::*action)(), T *target)
    {
        return getLeftBarButtonItemWithnormalImage(normalImage, selectImage, [target, action] { (target->*action)(); },
                                                   target);
    }
    template <class T>
    static BarButtonItem *getOneRightBarButtonItemWithnormalImage(const QString &normalImage,
                                                                  const QString &selectImage, void (T::*action)(),
                                                                  T *target)
    {
        return getOneRightBarButtonItemWithnormalImage(normalImage, selectImage,
                                                       [target, action] { (target->*action)(); }, target);
    }

    // A plain alert with one button "确定" that only closes it; returned already shown.
    static AlertController *showAlertVIewWithTitle(const QString &title, const QString &message);

    // Emptiness: nothing, JSON null, "", "<null>" and "(null)" are empty; a blank is not.
    static bool checkEmptyWithString(const QVariant &value);
    static bool checkEmptyWithString(const QString &text) { return checkEmptyWithString(QVariant(text)); }
    // Blank: nothing, JSON null, or only blanks and tabs (line breaks count as content).
    static bool isEmptyOrWhiteSpace(const QVariant &value);

    static bool checkPhoneNumber(const QString &text);
    static bool checkEmailNumber(const QString &text);
    static bool checkBankCardNumber(const QString &text);
    static bool validateIdentityCard(const QString &text);

    // Text measures in points, in the system font of the given size.
    static QSizeF calculateStringSizeWithtextstring(const QString &text, double fontSize);
    static QRectF calculateStringRectWithtextString(const QString &text, double fontSize, double width);
    static int count_the_number_of_letters_and_Numbers_withString(const QString &text);

    static QColor colorWithHexString(const QString &text);
    static QStringList stringComponentsSeparatedByString(const QString &separator, const QString &text);
    // Masks all but the last digits; a null QString for an empty number.
    static QString formatBankCardNumber(const QString &number);

    static QString getCurrentTime();
    static double getDifferenceBetweenNowToLaterTime(const QString &time);
    static QString getCurrentDeviceUUID();
    // The application object keeps the device identifier it read at start-up here.
    static void setKeptDeviceUUID(const QString &uuid);

    // Business API address and signature.
    static QUrl getURLWithInterface(const QString &interface, const QString &serverPath = QString());
    static QString getSign(const QStringList &values);
    static QString getTimestamp();
    static QString md5String(const QString &text);

    // A JSON text to a value with mutable containers; an invalid QVariant on a parse error.
    static QVariant convertJsonStringToDictionary(const QString &text);

    // Replaces the stored driver with the one of a profile reply.
    static void handingPersonalInformationSource(const QVariantMap &reply);

    // Queues a sentence on the shared speech queue (spoken only while the sound switch is on).
    static void iflySpeekStartPlayTTS(const QString &text);
};
