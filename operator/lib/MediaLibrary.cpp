/*
 * Serves and builds the operator's media. Voice clips come from compiled-in resources, other files
 * from the store's media table keyed by area and path, and PNG pictures and HTML pages are
 * generated on demand. Pictures are drawn with QPainter, and they get text only when a GUI
 * application object exists. The pages share one style sheet and embed in-app links whose
 * parameter text linkQuery reshapes so that the app's parser keeps each value whole.
 */
#include "MediaLibrary.h"

#include "OperatorStore.h"
#include "PageStyle.h"
#include "VoiceClips.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

namespace OuxunOperator {

MediaLibrary::MediaLibrary(OperatorStore &store) : store_(store) {}

QStringList MediaLibrary::voiceClipNames()
{
    QStringList names;
    for (const auto &clip : kVoiceClips)
        names.append(QString::fromLatin1(clip.name));
    return names;
}

QString MediaLibrary::voiceClipPath(const QString &name)
{
    // Only a known clip name yields a path. For example, a known "abc" gives
    // "upload/voice/abc.wav", and an unknown name gives an empty string; file() relies on this to
    // check requests.
    return voiceClipNames().contains(name) ? QStringLiteral("upload/voice/%1.wav").arg(name) : QString();
}

QString MediaLibrary::voiceClipDestination(const QString &name)
{
    // The first clip with the name wins, and an unknown name gives an empty string.
    for (const auto &clip : kVoiceClips) {
        if (name == QLatin1String(clip.name))
            return QString::fromUtf8(clip.destination);
    }
    return QString();
}

std::optional<MediaLibrary::File> MediaLibrary::file(const QString &area, const QString &path) const
{
    if (area == QLatin1String("taxi") && path.startsWith(QLatin1String("upload/voice/"))) {
        // The prefix is 13 characters, so "upload/voice/abc.wav" gives the name "abc". Rebuilding
        // the path from the name and comparing it with the request refuses paths without ".wav"
        // and names that are not in the clip list.
        const QString name = path.mid(13).chopped(path.endsWith(QLatin1String(".wav")) ? 4 : 0);
        if (voiceClipPath(name) == path) {
            QFile resource(QStringLiteral(":/ouxun-operator/voice/%1.wav").arg(name));
            if (resource.open(QIODevice::ReadOnly))
                return File{"audio/wav", resource.readAll()};
        }
        // Paths under the voice prefix in the "taxi" area never reach the media table, even when
        // no clip matches.
        return std::nullopt;
    }
    const QVariantMap row =
        store_.row(QStringLiteral("SELECT mime, data FROM media WHERE area = ? AND path = ?"), {area, path});
    if (row.isEmpty())
        return std::nullopt;
    return File{row.value(QStringLiteral("mime")).toByteArray(), row.value(QStringLiteral("data")).toByteArray()};
}

bool MediaLibrary::put(const QString &area, const QString &path, const QByteArray &mimeType, const QByteArray &data)
{
    // This is an upsert: a second put for the same area and path replaces the type and bytes
    // instead of adding a row.
    return store_.exec(QStringLiteral("INSERT INTO media(area, path, mime, data) VALUES(?, ?, ?, ?) "
                                      "ON CONFLICT(area, path) DO UPDATE SET mime = excluded.mime, data = excluded.data"),
                       {area, path, QString::fromLatin1(mimeType), data});
}

QByteArray MediaLibrary::sniffImageType(const QByteArray &data)
{
    // Checks the eight-byte PNG signature first, then the JPEG start-of-image marker. Anything
    // else, including an empty or short array, gives an empty type.
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (data.startsWith("\xff\xd8\xff"))
        return "image/jpeg";
    return QByteArray();
}

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Text needs fonts, and fonts need a GUI application object; without one the pictures have none.
bool canDrawText() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

QString escapeHtml(const QString &text) { return text.toHtmlEscaped(); }

// A value of an in-page link's parameter text: the app splits the text at "," and strips "'".
QString linkValue(const QString &value)
{
    // For example, "a,b's" becomes "a，bs": the quote is removed, and the comma becomes full-width
    // so the app's split at "," leaves the value whole.
    QString cleaned = value;
    cleaned.remove(QLatin1Char('\''));
    cleaned.replace(QLatin1Char(','), QStringLiteral("，"));
    return cleaned;
}

QString linkQuery(const QList<QPair<QString, QString>> &params)
{
    QStringList pieces;
    for (const auto &param : params)
        pieces.append(QStringLiteral("%1:'%2'").arg(param.first, linkValue(param.second)));
    // For example, {("type","1"),("title","A,B")} gives {type:'1',title:'A，B'}. That text is then
    // percent-encoded as a whole, braces, quotes and colons included.
    const QString text = QLatin1Char('{') + pieces.join(QLatin1Char(',')) + QLatin1Char('}');
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QByteArray MediaLibrary::renderPaymentCode(const QString &content, const QColor &accent)
{
    constexpr int modules = 29;
    constexpr int scale = 10;
    constexpr int quiet = 4;
    constexpr int band = 60;
    // With 29 modules, a 4-module quiet zone on each side and 10 pixels per module, the square is
    // 370 pixels wide. The image is 430 pixels tall because of the 60-pixel accent band on top.
    const int side = (modules + 2 * quiet) * scale;
    QImage image(side, side + band, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, side, band, accent);

    // Module pattern from a hash chain of the content, so every code looks different and stays the same.
    QByteArray bits;
    QByteArray seed = content.toUtf8();
    // The grid needs 29 × 29 = 841 bits. Each SHA-256 round adds 256, so four rounds run and give
    // 1024 bits, and the pattern depends only on the content.
    while (bits.size() * 8 < modules * modules) {
        seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        bits.append(seed);
    }
    // Marks the top-left, top-right and bottom-left corner squares. The boxes start at -1, so
    // inside the grid each covers 7 by 7 modules, which the loop leaves blank for finder().
    auto isFinder = [](int x, int y) {
        auto inBox = [](int x, int y, int ox, int oy) { return x >= ox && x < ox + 8 && y >= oy && y < oy + 8; };
        return inBox(x, y, -1, -1) || inBox(x, y, modules - 7, -1) || inBox(x, y, -1, modules - 7);
    };
    auto setModule = [&](int x, int y) {
        // Each module sits past the quiet zone and below the band; for example, module (0, 0)
        // lands at pixel (40, 100).
        painter.fillRect((quiet + x) * scale, band + (quiet + y) * scale, scale, scale, Qt::black);
    };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (isFinder(x, y))
                continue;
            // Row 6 and column 6 take no hash bits; they alternate, dark wherever x + y is even.
            if (y == 6 || x == 6) {
                if ((x + y) % 2 == 0)
                    setModule(x, y);
                continue;
            }
            const int bit = y * modules + x;
            // Bits are read low bit first within each byte. For example, (10, 3) is bit 97, which
            // is bit 1 of byte 12.
            if (bits.at(bit / 8) & (1 << (bit % 8)))
                setModule(x, y);
        }
    }
    // The ring and the 3-by-3 centre are dark, and the ring of modules between them stays white.
    auto finder = [&](int ox, int oy) {
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x) {
                const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                if (ring || core)
                    setModule(ox + x, oy + y);
            }
        }
    };
    finder(0, 0);
    finder(modules - 7, 0);
    finder(0, modules - 7);
    painter.end();
    return png(image);
}

QByteArray MediaLibrary::renderAdvertisement(const QString &title, const QString &content)
{
    // The image is not filled first because the gradient below covers every pixel of the 750 ×
    // 1334 canvas.
    QImage image(750, 1334, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(34, 124, 186));
    sky.setColorAt(1, QColor(244, 185, 45));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(QPointF(600, 220), 260, 260);
    painter.drawEllipse(QPointF(120, 980), 200, 200);
    // A taxi: body, cabin, wheels.
    painter.setBrush(QColor(250, 210, 40));
    painter.drawRoundedRect(QRectF(175, 760, 400, 130), 30, 30);
    painter.drawRoundedRect(QRectF(260, 680, 230, 110), 30, 30);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QPointF(270, 895), 48, 48);
    painter.drawEllipse(QPointF(480, 895), 48, 48);
    painter.setBrush(QColor(200, 230, 255));
    painter.drawRoundedRect(QRectF(285, 700, 85, 70), 10, 10);
    painter.drawRoundedRect(QRectF(380, 700, 85, 70), 10, 10);
    // Without a GUI application only the drawing appears: the brand line, the title and the
    // wrapped content are all skipped.
    if (canDrawText()) {
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(88);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 250, 750, 120), Qt::AlignCenter, QStringLiteral("鸥迅打车"));
        font.setPixelSize(48);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QRectF(40, 400, 670, 80), Qt::AlignCenter, title);
        font.setPixelSize(34);
        painter.setFont(font);
        painter.drawText(QRectF(60, 1020, 630, 200), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, content);
    }
    painter.end();
    return png(image);
}

namespace {
// A JavaScript string literal that cannot end its script element.
QString jsString(const QString &text)
{
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    return json.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
}

// The "app_share" link that shares a page to one target ("1" WeChat chat ... "4" QQ zone).
QString shareLink(const QString &type, const QString &title, const QString &content, const QString &url,
                  const QString &image)
{
    return QStringLiteral("http://app_share/?")
        + linkQuery({{QStringLiteral("type"), type},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("content"), content},
                     {QStringLiteral("url"), url},
                     {QStringLiteral("img"), image}});
}

// The four share buttons of a page, each an "app_share" link.
QString shareButtons(const QString &title, const QString &content, const QString &url, const QString &image)
{
    const QStringList captions{QStringLiteral("分享给微信好友"), QStringLiteral("分享到朋友圈"), QStringLiteral("分享给QQ好友"),
                               QStringLiteral("分享到QQ空间")};
    const QStringList ids{QStringLiteral("share-wechat"), QStringLiteral("share-moments"), QStringLiteral("share-qq"),
                          QStringLiteral("share-qzone")};
    QString buttons = QStringLiteral("<div class=\"share\">\n");
    for (int i = 0; i < 4; ++i)
        buttons += QStringLiteral("<a id=\"%1\" href=\"%2\">%3</a>\n")
                       .arg(ids.at(i), escapeHtml(shareLink(QString::number(i + 1), title, content, url, image)),
                            captions.at(i));
    return buttons + QStringLiteral("</div>\n");
}

QString pageStyle()
{
    // %1 takes the page font family. The other percent signs, as in 100% and 40%, have no digit
    // after them, so arg leaves them alone.
    return QStringLiteral(R"(body { margin: 0; font-family: %1; background: #f2f2f2; color: #333; }
img.banner { width: 100%; display: block; }
h1 { font-size: 22px; margin: 16px; }
p { font-size: 16px; line-height: 1.6; margin: 0 16px 16px; }
.share { display: flex; flex-wrap: wrap; gap: 8px; margin: 16px; }
.share a, a.close { flex: 1 1 40%; text-align: center; padding: 12px 0; border-radius: 6px;
  background: #227cba; color: #fff; text-decoration: none; font-size: 15px; }
a.close { display: block; margin: 16px; background: #888; })")
        .arg(QLatin1String(kPageFontFamily));
}
} // namespace

QByteArray MediaLibrary::advertisementPage(const QJsonObject &ad, const QString &host)
{
    const QString name = ad.value(QStringLiteral("name")).toString();
    const QString title = ad.value(QStringLiteral("title")).toString();
    const QString content = ad.value(QStringLiteral("content")).toString();
    const QString image = QStringLiteral("http://%1/taxi_admin/%2").arg(host, ad.value(QStringLiteral("pic_url")).toString());
    const QString page = QStringLiteral("http://%1/taxi/ad/%2.html").arg(host).arg(ad.value(QStringLiteral("id")).toInteger());
    const QString showShare = QStringLiteral("http://show_share/?")
        + linkQuery({{QStringLiteral("btn_text"), QStringLiteral("分享")},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("content"), content},
                     {QStringLiteral("url"), page},
                     {QStringLiteral("img"), image}});
    QString html = QStringLiteral(R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%1</title>
<style>
%2
</style></head>
<body>
<img class="banner" src="%3" alt="">
<h1>%4</h1>
<p>%5</p>
%6<a id="close" class="close" href="http://ytk_finish/">关闭</a>
<script>
// Asks the app for its title-bar share button; the app answers by cancelling this navigation.
window.addEventListener("load", function () { location.href = %7; });
</script>
</body></html>
)");
    // One arg call with all seven values substitutes in a single pass, so a "%3" typed into a
    // title or content stays as typed. The script gets the link as a JavaScript string literal
    // rather than as HTML-escaped text.
    html = html.arg(escapeHtml(name), pageStyle(), escapeHtml(image), escapeHtml(title),
                    escapeHtml(content), shareButtons(title, content, page, image), jsString(showShare));
    return html.toUtf8();
}

QByteArray MediaLibrary::sharePage(const QString &title, const QString &content, const QString &invitation,
                                   const QString &image, const QString &popCode)
{
    QString html = QStringLiteral(R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%1</title>
<style>
%2
.hero { padding: 28px 16px 20px; background: linear-gradient(#f8c94e, #eea61c); color: #fff; }
.hero h1 { margin: 0 0 8px; color: #fff; }
.hero p { margin: 0; color: #fff; }
.code { margin: 16px; padding: 14px; border-radius: 8px; background: #fff; text-align: center; }
.code b { display: block; font-size: 26px; letter-spacing: 3px; color: #f4b92d; margin-top: 6px; }
ol { margin: 0 16px 16px; padding-left: 20px; line-height: 1.7; font-size: 14px; color: #666; }
</style></head>
<body>
<div class="hero"><h1>%1</h1><p>%3</p></div>
<div class="code">我的邀请码<b id="pop-code">%4</b></div>
%5<ol>
<li>好友通过您分享的链接下载并注册，填写您的邀请码。</li>
<li>好友完成首单后，奖励将发放到您的钱包。</li>
</ol>
</body></html>
)");
    // %1 appears twice, in the head title and in the heading, and both take the escaped title. An
    // empty invitation code shows as a dash.
    html = html.arg(escapeHtml(title), pageStyle(), escapeHtml(content),
                    escapeHtml(popCode.isEmpty() ? QStringLiteral("—") : popCode),
                    shareButtons(title, content, invitation, image));
    return html.toUtf8();
}

QByteArray MediaLibrary::downloadPage(int version, const QString &note)
{
    // Reads the version as decimal digits: 123 gives "1.2.3" and 1205 gives "12.0.5", since only
    // the first part can have more than one digit.
    const QString number = QStringLiteral("%1.%2.%3").arg(version / 100).arg(version / 10 % 10).arg(version % 10);
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>鸥迅司机下载</title></head>
<body style='font-family: %3; margin: 24px;'>
<h1>鸥迅司机 %1</h1>
<p>%2</p>
</body></html>
)")
        .arg(number, note.toHtmlEscaped(), QLatin1String(kPageFontFamily))
        .toUtf8();
}

} // namespace OuxunOperator
