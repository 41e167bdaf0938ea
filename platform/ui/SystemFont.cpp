#include "SystemFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <cmath>

namespace {
QStringList families()
{
    static const QStringList list = [] {
        QStringList found;
        const QStringList installed = QFontDatabase::families();
        // The colour emoji font right after the Chinese text fonts, which have no emoji: an emoji
        // (👍 😀 ❤️ in a message) is drawn from it, in colour, as on the phone. Behind it, the Latin
        // font would give 😀 and ❤ as black outlines; it still gives the symbols the others lack.
        for (const char *name : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Color Emoji", "DejaVu Sans"}) {
            if (installed.contains(QLatin1String(name)))
                found << QLatin1String(name);
        }
        return found;
    }();
    return list;
}
} // namespace

QFont systemFont(double points)
{
    QFont font;
    if (!families().isEmpty())
        font.setFamilies(families());
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont boldSystemFont(double points)
{
    QFont font = systemFont(points);
    font.setBold(true);
    return font;
}

namespace {
// One line of wrapped text: what it shows (without its trailing blanks and break), where its top
// lies, its height, ascent and width.
struct WrappedLine {
    QString text;
    double top = 0;
    double height = 0;
    double ascent = 0;
    double width = 0;
};

struct WrappedLayout {
    QList<WrappedLine> lines;
    bool cut = false;
    double width = 0;
    double height = 0;
};

// The text as a layout takes it: a line feed breaks the line, a carriage return or a tab is a blank.
QString layoutText(const QString &text)
{
    QString s = text;
    for (QChar &c : s) {
        if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return s;
}

QString withoutTrailingBlanks(QString s)
{
    qsizetype end = s.size();
    while (end > 0 && (s.at(end - 1).isSpace() || s.at(end - 1) == QChar::LineSeparator || s.at(end - 1) == QChar::ParagraphSeparator))
        --end;
    s.truncate(end);
    return s;
}

// Lines start on whole points, a font's leading apart, as the painter lays out wrapped text.
WrappedLayout layOut(const QFont &font, const QString &text, double width, double maxHeight)
{
    WrappedLayout result;
    const QString laid = layoutText(text);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const bool limited = maxHeight > 0 && std::isfinite(maxHeight);
    const double leading = QFontMetricsF(font).leading();
    double y = -leading;
    int cutAt = -1;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(0.0, width));
        const double top = std::ceil(y + leading);
        if (limited && !result.lines.isEmpty() && top + line.height() > maxHeight + 0.01) {
            cutAt = result.lines.size() - 1;
            break;
        }
        line.setPosition(QPointF(0, top));
        WrappedLine l;
        l.text = laid.mid(line.textStart(), line.textLength());
        l.top = top;
        l.height = line.height();
        l.ascent = line.ascent();
        l.width = line.naturalTextWidth();
        result.lines.append(l);
        y = top + line.height();
    }
    layout.endLayout();
    if (cutAt >= 0) {
        // The last line kept takes the rest of the text on one line, ending in "…" where it is cut.
        qsizetype from = 0;
        for (int i = 0; i < cutAt; ++i)
            from += result.lines.at(i).text.size();
        WrappedLine &last = result.lines[cutAt];
        // A line that ends where the text breaks its line keeps to itself, with "…" after it.
        const QString rest = laid.mid(from);
        const qsizetype lineEnd = rest.indexOf(QChar::LineSeparator);
        last.text = lineEnd >= 0 ? elidedOneLineText(font, withoutTrailingBlanks(rest.left(lineEnd)) + QChar(0x2026), width)
                                 : elidedOneLineText(font, rest, width);
        last.width = QFontMetricsF(font).horizontalAdvance(last.text);
        result.cut = true;
    }
    for (WrappedLine &l : result.lines) {
        l.text = withoutTrailingBlanks(l.text);
        result.width = std::max(result.width, l.width);
    }
    if (!result.lines.isEmpty())
        result.height = result.lines.last().top + result.lines.last().height;
    return result;
}
} // namespace

QRectF wrappedTextRect(const QFont &font, const QString &text, double width)
{
    if (text.isEmpty())
        return QRectF(0, 0, 0, QFontMetricsF(font).height());
    const WrappedLayout layout = layOut(font, text, width, 0);
    return QRectF(0, 0, layout.width, layout.height);
}

QStringList wrappedTextLines(const QFont &font, const QString &text, double width, double height, bool *cut)
{
    const WrappedLayout layout = layOut(font, text, width, height);
    QStringList lines;
    for (const WrappedLine &l : layout.lines)
        lines << l.text;
    if (cut)
        *cut = layout.cut;
    return lines;
}

void drawWrappedText(QPainter *painter, const QRectF &rect, Qt::Alignment alignment, const QString &text)
{
    if (text.isEmpty())
        return;
    const QFont font = painter->font();
    const WrappedLayout layout = layOut(font, text, rect.width(), rect.height());
    double top = rect.top();
    if (alignment & Qt::AlignBottom)
        top = rect.bottom() - layout.height;
    else if (alignment & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - layout.height) / 2;
    const QFontMetricsF metrics(font);
    for (const WrappedLine &l : layout.lines) {
        const double width = metrics.horizontalAdvance(l.text);
        double x = rect.left();
        if (alignment & Qt::AlignRight)
            x = rect.right() - width;
        else if (alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - width) / 2;
        painter->drawText(QPointF(x, top + l.top + l.ascent), l.text);
    }
}

QString oneLineText(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // one blank for a "\r\n"
        switch (c.unicode()) {
        case '\n': case '\r': case '\t': case '\v': case '\f': case 0x85: case 0x2028: case 0x2029:
            s += QLatin1Char(' ');
            break;
        default:
            s += c;
        }
    }
    return s;
}

QString elidedOneLineText(const QFont &font, const QString &text, double width)
{
    // No line holds thousands of characters: measuring a text of millions would take long.
    constexpr qsizetype kLongest = 4096;
    if (text.size() <= kLongest)
        return QFontMetricsF(font).elidedText(oneLineText(text), Qt::ElideRight, width);
    const QString shown = QFontMetricsF(font).elidedText(oneLineText(text.left(kLongest)), Qt::ElideRight, width);
    return shown.endsWith(QChar(0x2026)) ? shown : shown + QChar(0x2026);
}
