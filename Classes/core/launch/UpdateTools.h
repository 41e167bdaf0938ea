#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// The version check after a token login: the operator's current version of the driver app
// ("More/update") against the app's own, and a prompt to upgrade when they differ.
class UpdateTools {
public:
    // The app's version, as its bundle information gives it.
    static constexpr const char *kAppVersion = "1.5.0";

    UpdateTools() = delete;

    static void checkUpdateState();

    // The app's version text: the application's version when one is set, else kAppVersion.
    static QString shortVersionString();
    // 100 x the first part + 10 x the second + the third, each read as an integer.
    static int versionNumber(const QString &versionText);
    // Whether a reply asks for the prompt with this app version: a JSON object with "error" 0 and a
    // "max_version" other than the app's number.
    static bool replyCallsForPrompt(const QVariant &reply, const QString &versionText);
    // Where "立即升级" may go: only web addresses (http and https).
    static bool canOpenDownloadURL(const QUrl &url);
    // Shows "升级提示" with the reply's note, from the window's root screen.
    static void showPrompt(const QVariantMap &reply);
};
