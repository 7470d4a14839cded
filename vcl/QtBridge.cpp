#include "QtBridge.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

QColor FromRgb(TColor color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

} // namespace

QColor ToQColor(TColor color)
{
    if (!(color & 0x80000000u))
        return FromRgb(color);
    const QPalette palette = QApplication::palette();
    const TColorName *named = FindColorName(color);
    if (!named)
        return palette.color(QPalette::Window);
    switch (named->Role) {
    case TSystemColorRole::WindowText: return palette.color(QPalette::WindowText);
    case TSystemColorRole::ButtonFace: return palette.color(QPalette::Button);
    case TSystemColorRole::ButtonHighlight: return palette.color(QPalette::Light);
    case TSystemColorRole::None: break;
    }
    return FromRgb(named->Fixed);
}

namespace {

// The substitutes for the designer's families that this system lacks, in order of preference.
const QHash<QString, QStringList> &Substitutes()
{
    static const QHash<QString, QStringList> table = {
        // Families with Cyrillic coverage from Debian's fonts-paratype and fonts-urw-base35.
        {QStringLiteral("MS Sans Serif"), {QStringLiteral("PT Sans"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("Monotype Corsiva"), {QStringLiteral("Z003"), QStringLiteral("PT Serif")}},
        {QStringLiteral("Meiryo"), {QStringLiteral("PT Sans"), QStringLiteral("DejaVu Sans")}},
        {QStringLiteral("PaladinRus"), {QStringLiteral("PT Serif"), QStringLiteral("URW Bookman")}},
    };
    return table;
}

// Whether the family is installed: one look into the toolkit's list of families (an installed
// family has a style at least). Not hasFamily(), which would have fontconfig apply its whole
// configuration to the name first; nor a copy of the whole list, sorted, for a handful of names.
bool IsInstalled(const QString &family)
{
    return !QFontDatabase::styles(family).isEmpty();
}

// Each family is resolved once to one that is installed, so the toolkit never has to search for a
// fallback of a missing family (which costs it milliseconds per family at start-up).
QString InstalledFamily(const QString &family)
{
    static QHash<QString, QString> resolved;
    auto it = resolved.find(family);
    if (it != resolved.end())
        return *it;
    QString chosen = family;
    if (!IsInstalled(family))
        for (const QString &candidate : Substitutes().value(family))
            if (IsInstalled(candidate)) {
                chosen = candidate;
                break;
            }
    resolved.insert(family, chosen);
    return chosen;
}

} // namespace

QFont ToQFont(const TFont &font)
{
    QFont f(InstalledFamily(ToQString(font.Name)));
    f.setPixelSize(font.Height > 0 ? font.Height : 11);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    return f;
}

QFont WidgetFont(const TFont &font)
{
    return ToQFont(font).resolve(QApplication::font());
}

void PrepareFont(const TFont &font, const QString &text)
{
    // The toolkit keeps a loaded font by the whole resolved request: only the widget's own is
    // found again when the widget draws. Drawn once aside, the text's glyphs are rendered and kept
    // with the font too, which is most of what the first paint of a text costs after that.
    const QFont resolved = WidgetFont(font);
    const QString sample = text.isEmpty() ? QStringLiteral(" ") : text;
    const QFontMetrics metrics(resolved);
    const int width = metrics.horizontalAdvance(sample);
    QImage scratch(std::clamp(width, 1, 2000), std::max(1, metrics.height()), QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(resolved);
    painter.drawText(0, metrics.ascent(), sample);
}

QString ToDisplayText(const AnsiString &text)
{
    QString s = ToQString(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

QString MnemonicToRichText(const QString &text)
{
    // Repeated blanks belong to the text: keep them as they stand.
    QString out = QStringLiteral("<p style=\"white-space:pre-wrap; margin:0\">");
    out.reserve(text.size() + 64);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] == u'&')
                out += QLatin1String("&amp;");
            else
                out += QLatin1String("<u>") + QString(text[i]).toHtmlEscaped() + QLatin1String("</u>");
            continue;
        }
        if (c == u'&')
            continue; // a trailing marker marks nothing
        if (c == u'\n')
            out += QLatin1String("<br>");
        else
            out += QString(c).toHtmlEscaped();
    }
    return out + QLatin1String("</p>");
}

void InstallFontSubstitutes()
{
    // Also known to the toolkit, for any font it builds by the designer's name on its own.
    for (auto it = Substitutes().begin(); it != Substitutes().end(); ++it)
        QFont::insertSubstitutions(it.key(), it.value());
}

namespace {

std::optional<QFont> deferredDefaultFont;

// Looks the default font up after the first key or click, in the next turn of the loop.
class DefaultFontReadier : public QObject {
public:
    DefaultFontReadier() { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (!done_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)) {
            done_ = true;
            QTimer::singleShot(0, this, [this] {
                QFontMetrics(QApplication::font()).height();
                deleteLater();
            });
        }
        return false;
    }

private:
    bool done_ = false;
};

} // namespace

void DeferDefaultFont()
{
    if (deferredDefaultFont || !qApp)
        return;
    const QFont theme = QApplication::font();
    const QFont standIn = ToQFont(TFont{});
    if (!IsInstalled(standIn.families().first()) || standIn == theme)
        return;
    deferredDefaultFont = theme;
    QApplication::setFont(standIn);
}

void RestoreDefaultFont()
{
    if (!deferredDefaultFont)
        return;
    const QFont theme = *deferredDefaultFont;
    deferredDefaultFont.reset();
    if (!qApp)
        return;
    QApplication::setFont(theme);
    // Found once the pupil starts typing or clicking, rather than when the test window's list
    // makes its edit field at the press of the button; a start nobody touches spends nothing on it.
    (new DefaultFontReadier)->setParent(qApp);
}

namespace {

class KeyReleaseWatch : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<const QKeyEvent *>(e);
            lastReleased = key->key();
            lastReleaseTime = key->timestamp();
        }
        return false;
    }
    int lastReleased = 0;
    quint64 lastReleaseTime = 0;
};

QPointer<KeyReleaseWatch> keyReleaseWatch; // goes with the application

} // namespace

void WatchKeyReleases()
{
    if (keyReleaseWatch || !QCoreApplication::instance())
        return;
    keyReleaseWatch = new KeyReleaseWatch;
    keyReleaseWatch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(keyReleaseWatch);
}

bool IsKeyRepeat(const QKeyEvent *press)
{
    if (press->isAutoRepeat())
        return true;
    // Events made by a program rather than the window system carry no time.
    return keyReleaseWatch && press->timestamp() != 0 && press->key() == keyReleaseWatch->lastReleased &&
           press->timestamp() == keyReleaseWatch->lastReleaseTime;
}
