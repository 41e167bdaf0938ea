#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace OuxunOperator {

class OperatorStore;

// Files the business API server serves: passenger voice clips and payment QR images under "/taxi/",
// advertisement images under "/taxi_admin/", and the pages (the launch advertisement's page, the
// download page). Uploaded and rendered files live in the database; the voice clips are resources.
class MediaLibrary {
public:
    explicit MediaLibrary(OperatorStore &store);

    struct File {
        QByteArray mimeType;
        QByteArray data;
    };

    // area "taxi" or "taxi_admin"; path relative to it, as an order or an advertisement names it.
    std::optional<File> file(const QString &area, const QString &path) const;
    bool put(const QString &area, const QString &path, const QByteArray &mimeType, const QByteArray &data);

    static QStringList voiceClipNames();
    // "upload/voice/<name>.wav", the order's "sound_url"; empty for an unknown name.
    static QString voiceClipPath(const QString &name);
    static QString voiceClipDestination(const QString &name);

    // A QR-code-like square (finder patterns, timing lines, modules drawn from a hash of the content),
    // with a coloured band on top; PNG.
    static QByteArray renderPaymentCode(const QString &content, const QColor &accent);
    // The launch advertisement's picture, phone-portrait; PNG.
    static QByteArray renderAdvertisement(const QString &title, const QString &content);
    // The advertisement's web page, with the app's in-page links (share to the four targets, a share
    // button for the title bar, close). host is the API server as the app reached it.
    static QByteArray advertisementPage(const QJsonObject &ad, const QString &host);
    static QByteArray downloadPage(int version, const QString &note);
    // The promotion page drivers share: the invitation (the page a friend opens), the driver's
    // promotion code, and share buttons (in-page "app_share" links, with `image` as the shared
    // picture) to the four targets.
    static QByteArray sharePage(const QString &title, const QString &content, const QString &invitation,
                                const QString &image, const QString &popCode);

    static QByteArray sniffImageType(const QByteArray &data);  // "image/png", "image/jpeg" or ""

private:
    OperatorStore &store_;
};

} // namespace OuxunOperator
