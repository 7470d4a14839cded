/*
 * Reads a JSON description of a window and either builds the window's components from it or only
 * lists its fonts. Building takes the form first, then each component in turn: create it, bind it
 * to the form's member, set its properties through the setters its class publishes, then connect
 * its events. Setters receive an adapter that converts the JSON value on request and rejects a
 * wrong type. A context travels through the calls so that a fault found here becomes an exception
 * naming the file and the component; nothing already done is rolled back.
 */
#include "FormReader.h"

#include "Controls.h"
#include "Published.h"
#include "QtBridge.h"
#include "rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Where the reading stands. componentName is empty while the form itself is read; members is null
// when only fonts are collected, so BindEvents must not be reached from there.
struct LoadContext {
    QString path;
    QString componentName;
    TMemberTable *members;
};

[[noreturn]] void Fail(const LoadContext &ctx, const QString &what)
{
    QString where = QFileInfo(ctx.path).fileName();
    if (!ctx.componentName.isEmpty())
        where += QStringLiteral(", ") + ctx.componentName;
    // Both texts go into one arg() call, so a %1 inside a file name or message is not taken for a
    // placeholder. For forms/Main.json and component Timer1 the brackets hold "Main.json, Timer1".
    throw Exception(FromQString(QStringLiteral("Ошибка в описании окна (%1): %2").arg(where, what)));
}

int AsInt(const LoadContext &ctx, const QString &prop, const QJsonValue &v)
{
    // toInt() gives 0 for a number that is fractional or beyond int, so the comparison catches
    // both: 2.5 and 3000000000 differ from 0 and fail, while 12.0 passes as 12.
    if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInt()))
        Fail(ctx, QStringLiteral("свойство %1 должно быть целым числом").arg(prop));
    return v.toInt();
}

bool AsBool(const LoadContext &ctx, const QString &prop, const QJsonValue &v)
{
    if (!v.isBool())
        Fail(ctx, QStringLiteral("свойство %1 должно быть true или false").arg(prop));
    return v.toBool();
}

AnsiString AsText(const LoadContext &ctx, const QString &prop, const QJsonValue &v)
{
    if (!v.isString())
        Fail(ctx, QStringLiteral("свойство %1 должно быть строкой").arg(prop));
    return FromQString(v.toString());
}

std::vector<AnsiString> AsTextList(const LoadContext &ctx, const QString &prop, const QJsonValue &v)
{
    if (!v.isArray())
        Fail(ctx, QStringLiteral("свойство %1 должно быть списком строк").arg(prop));
    std::vector<AnsiString> items;
    for (const QJsonValue &item : v.toArray())
        items.push_back(AsText(ctx, prop, item));
    return items;
}

[[noreturn]] void FailUnknownValue(const LoadContext &ctx, const QString &prop, const QJsonValue &v)
{
    // The array is there because QJsonDocument prints only arrays and objects: the value "clFoo"
    // shows as ["clFoo"].
    Fail(ctx, QStringLiteral("неизвестное значение свойства %1: %2").arg(prop, QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))));
}

template <class E>
E AsEnum(const LoadContext &ctx, const QString &prop, const QJsonValue &v, const std::map<QString, E> &names)
{
    auto it = names.find(v.toString());
    if (!v.isString() || it == names.end())
        FailUnknownValue(ctx, prop, v);
    return it->second;
}

// A value named in one of the tables beside TColor.
template <class Entry>
auto AsNamed(const LoadContext &ctx, const QString &prop, const QJsonValue &v, const Entry *(*find)(std::string_view))
{
    // The std::string dies at the end of this statement, so find must return an entry that does
    // not point into the name it was given.
    const Entry *entry = v.isString() ? find(v.toString().toStdString()) : nullptr;
    if (!entry)
        FailUnknownValue(ctx, prop, v);
    return entry->Value;
}

TColor AsColor(const LoadContext &ctx, const QString &prop, const QJsonValue &v)
{
    return AsNamed<TColorName>(ctx, prop, v, &FindColorName);
}

// Starts from base and replaces only the keys that are present: with a base Height of -11, an
// object holding just Name keeps -11.
TFont AsFont(const LoadContext &ctx, const QJsonValue &v, const TFont &base)
{
    if (!v.isObject())
        Fail(ctx, QStringLiteral("свойство Font должно быть объектом"));
    TFont font = base;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        const QString prop = QStringLiteral("Font.") + key;
        if (key == u"Name")
            font.Name = AsText(ctx, prop, it.value());
        else if (key == u"Height")
            font.Height = AsInt(ctx, prop, it.value());
        else if (key == u"Color")
            font.Color = AsColor(ctx, prop, it.value());
        else if (key == u"Charset")
            font.Charset = AsNamed<TCharsetName>(ctx, prop, it.value(), &FindCharsetName);
        else if (key == u"Style") {
            if (!it.value().isArray())
                Fail(ctx, QStringLiteral("свойство Font.Style должно быть списком"));
            // Style replaces the base's whole set instead of adding to it: over a bold base,
            // ["fsItalic"] gives italic alone and [] clears all four flags.
            font.Bold = font.Italic = font.Underline = font.StrikeOut = false;
            static const std::map<QString, bool TFont::*> styles = {
                {QStringLiteral("fsBold"), &TFont::Bold},
                {QStringLiteral("fsItalic"), &TFont::Italic},
                {QStringLiteral("fsUnderline"), &TFont::Underline},
                {QStringLiteral("fsStrikeOut"), &TFont::StrikeOut},
            };
            for (const QJsonValue &s : it.value().toArray())
                font.*AsEnum(ctx, prop, s, styles) = true;
        } else
            Fail(ctx, QStringLiteral("неизвестное свойство %1").arg(prop));
    }
    return font;
}

std::string ReadFile(const QString &path, const LoadContext &ctx, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(ctx, QStringLiteral("не удаётся прочитать %1 %2").arg(what, path));
    return file.readAll().toStdString();
}

// A property's value in the description, read for the setter its class publishes.
class TJsonValue : public TPropertyValue {
public:
    TJsonValue(const LoadContext &ctx, const QString &prop, const QJsonValue &v) : ctx_(ctx), prop_(prop), v_(v) {}
    bool Boolean() const override { return AsBool(ctx_, prop_, v_); }
    int Integer() const override { return AsInt(ctx_, prop_, v_); }
    TColor Color() const override { return AsColor(ctx_, prop_, v_); }
    AnsiString Text() const override { return AsText(ctx_, prop_, v_); }
    std::vector<AnsiString> TextList() const override { return AsTextList(ctx_, prop_, v_); }
    TFont Font(const TFont &base) const override { return AsFont(ctx_, v_, base); }
    size_t Choice(const std::vector<std::string> &names) const override
    {
        // The answer is the name's position in the list: for {"bsBox", "bsFrame"}, "bsFrame" gives
        // 1.
        std::map<QString, size_t> positions;
        for (size_t i = 0; i < names.size(); ++i)
            positions[QString::fromStdString(names[i])] = i;
        return AsEnum(ctx_, prop_, v_, positions);
    }
    void Picture(const std::function<void(const std::string &data)> &use) const override
    {
        // A relative path counts from the description's own folder, not from the working
        // directory.
        const QString file = QDir::cleanPath(QFileInfo(ctx_.path).dir().filePath(ToQString(Text())));
        const std::string data = ReadFile(file, ctx_, QStringLiteral("картинку"));
        // An Exception from the consumer, such as TImage::LoadJpeg refusing the data, is thrown
        // again with the picture's name and the component. ReadFile stays outside because its own
        // error already carries them.
        try {
            use(data);
        } catch (const Exception &e) {
            Fail(ctx_, QStringLiteral("картинка %1: %2").arg(QFileInfo(file).fileName(), ToQString(e.Message())));
        }
    }

private:
    // References only: SetProperties passes a temporary that lives until the setter returns, so a
    // setter must read what it needs during the call.
    const LoadContext &ctx_;
    const QString &prop_;
    const QJsonValue &v_;
};

// A section of a component ("properties", "events"): absent, or an object of names and values.
QJsonObject Section(const LoadContext &ctx, const QJsonObject &component, const QString &name)
{
    // An absent section becomes an empty object, so callers loop over nothing; an explicit null
    // counts as present and fails.
    const QJsonValue section = component.value(name);
    if (!section.isUndefined() && !section.isObject())
        Fail(ctx, QStringLiteral("%1 должно быть объектом").arg(name));
    return section.toObject();
}

void SetProperties(const LoadContext &ctx, const TClassInfo &info, TComponent *component, const QJsonObject &properties)
{
    // QJsonObject iterates in key order, not in the order of the file, so Enabled reaches a TTimer
    // before Interval however they are written.
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString prop = it.key();
        const TClassInfo::Setter *set = info.FindProperty(prop.toStdString());
        if (!set)
            Fail(ctx, QStringLiteral("неизвестное свойство %1").arg(prop));
        (*set)(*component, TJsonValue(ctx, prop, it.value()));
    }
}

void BindEvents(const LoadContext &ctx, const TClassInfo &info, TComponent *component, const QJsonObject &events)
{
    for (auto it = events.begin(); it != events.end(); ++it) {
        const QString handlerName = it.value().toString();
        const auto &handlers = ctx.members->Handlers();
        auto handler = handlers.find(handlerName.toStdString());
        // The handler is checked before the event, so when both names are wrong the message is
        // about the handler.
        if (handler == handlers.end())
            Fail(ctx, QStringLiteral("неизвестный обработчик %1").arg(handlerName));
        const TClassInfo::Slot *slot = info.FindEvent(it.key().toStdString());
        if (!slot)
            Fail(ctx, QStringLiteral("неизвестное событие %1").arg(it.key()));
        (*slot)(*component) = handler->second;
    }
}

QJsonObject ReadDescription(const LoadContext &ctx)
{
    const std::string text = ReadFile(ctx.path, ctx, QStringLiteral("описание окна"));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (doc.isNull() || !doc.isObject())
        Fail(ctx, QStringLiteral("это не JSON: %1").arg(parseError.errorString()));
    return doc.object();
}

} // namespace

void LoadFormDescription(TControl &rootComponent, const TClassInfo &rootClass, const std::string &rootClassName,
                         TMemberTable &members, const std::string &path)
{
    LoadContext ctx{QString::fromStdString(path), QString(), &members};
    const QJsonObject root = ReadDescription(ctx);
    // The form itself takes no events section; only components do.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != u"class" && it.key() != u"name" && it.key() != u"properties" && it.key() != u"components")
            Fail(ctx, QStringLiteral("неизвестный раздел %1").arg(it.key()));
    if (root.value(u"class").toString().toStdString() != rootClassName)
        Fail(ctx, QStringLiteral("описание не для класса %1").arg(QString::fromStdString(rootClassName)));
    rootComponent.SetName(FromQString(root.value(u"name").toString()));
    SetProperties(ctx, rootClass, &rootComponent, Section(ctx, root, QStringLiteral("properties")));

    std::set<std::string> bound;
    for (const QJsonValue &entry : root.value(u"components").toArray()) {
        const QJsonObject o = entry.toObject();
        ctx.componentName = o.value(u"name").toString();
        if (ctx.componentName.isEmpty())
            Fail(ctx, QStringLiteral("у компонента нет имени"));
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key() != u"class" && it.key() != u"name" && it.key() != u"properties" && it.key() != u"events")
                Fail(ctx, QStringLiteral("неизвестный раздел %1").arg(it.key()));
        const std::string name = ctx.componentName.toStdString();
        if (bound.count(name))
            Fail(ctx, QStringLiteral("компонент с этим именем уже есть"));
        auto member = members.Components().find(name);
        if (member == members.Components().end())
            Fail(ctx, QStringLiteral("у окна нет компонента с таким именем"));
        const QString className = o.value(u"class").toString();
        const TClassInfo *info = TClassInfo::Find(className.toStdString());
        TComponent *component = info ? info->Create(&rootComponent) : nullptr;
        if (!component)
            Fail(ctx, QStringLiteral("неизвестный класс компонента %1").arg(className));
        component->SetName(FromQString(ctx.componentName));
        // Loading begins before the first setter runs: TTimer::Apply, for one, keeps its timer
        // stopped while Loading() holds, so half-read settings do not start it.
        component->BeginLoading();
        // The binder answers false when the created component does not suit the form's member.
        if (!member->second(component))
            Fail(ctx, QStringLiteral("класс %1 не подходит для этого компонента").arg(className));
        bound.insert(name);
        SetProperties(ctx, *info, component, Section(ctx, o, QStringLiteral("properties")));
        BindEvents(ctx, *info, component, Section(ctx, o, QStringLiteral("events")));
    }
    // A missing component belongs to no entry, so the message below must not name the last one
    // read.
    ctx.componentName.clear();
    // The reverse check: each name in the form's table must have been bound, or a member would be
    // left without its component.
    for (const auto &[name, bind] : members.Components())
        if (!bound.count(name))
            Fail(ctx, QStringLiteral("в описании нет компонента %1").arg(QString::fromStdString(name)));
}

// Creates no components and does not check names, classes or other properties. The form's font
// comes first, even when it is only the default, so the result is never empty.
std::vector<TFont> DescriptionFonts(const std::string &path)
{
    LoadContext ctx{QString::fromStdString(path), QString(), nullptr};
    const QJsonObject root = ReadDescription(ctx);
    std::vector<TFont> fonts;
    // Lays a component's Font over the base: a form Height of -11 and a component's {"Height":
    // -16} give the form's font at -16. A component without Font yields the form's, already
    // listed, and adds nothing.
    auto add = [&](const QJsonObject &component, const TFont &base) {
        const QJsonValue font = Section(ctx, component, QStringLiteral("properties")).value(u"Font");
        const TFont f = font.isUndefined() ? base : AsFont(ctx, font, base);
        if (std::find(fonts.begin(), fonts.end(), f) == fonts.end())
            fonts.push_back(f);
        return f;
    };
    const TFont formFont = add(root, TFont{});
    for (const QJsonValue &entry : root.value(u"components").toArray()) {
        ctx.componentName = entry.toObject().value(u"name").toString();
        add(entry.toObject(), formFont);
    }
    return fonts;
}
