#include "FormReader.h"

#include "CheckLst.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "QtBridge.h"
#include "StdCtrls.h"
#include "rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <set>

namespace {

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
    throw Exception(FromQString(QStringLiteral("Ошибка в описании окна (%1): %2").arg(where, what)));
}

int AsInt(const LoadContext &ctx, const QString &prop, const QJsonValue &v)
{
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

template <class E>
E AsEnum(const LoadContext &ctx, const QString &prop, const QJsonValue &v, const std::map<QString, E> &names)
{
    const QString name = v.toString();
    auto it = names.find(name);
    if (!v.isString() || it == names.end())
        Fail(ctx, QStringLiteral("неизвестное значение свойства %1: %2").arg(prop, QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))));
    return it->second;
}

TColor AsColor(const LoadContext &ctx, const QString &prop, const QJsonValue &v)
{
    static const std::map<QString, TColor> names = {
        {QStringLiteral("clBlack"), clBlack},
        {QStringLiteral("clWhite"), clWhite},
        {QStringLiteral("clWindowText"), clWindowText},
        {QStringLiteral("clBtnFace"), clBtnFace},
        {QStringLiteral("clBtnHighlight"), clBtnHighlight},
        {QStringLiteral("clGradientInactiveCaption"), clGradientInactiveCaption},
    };
    return AsEnum(ctx, prop, v, names);
}

TFont AsFont(const LoadContext &ctx, const QJsonValue &v, const TFont &base)
{
    if (!v.isObject())
        Fail(ctx, QStringLiteral("свойство Font должно быть объектом"));
    static const std::map<QString, int> charsets = {
        {QStringLiteral("ANSI_CHARSET"), 0},
        {QStringLiteral("DEFAULT_CHARSET"), 1},
        {QStringLiteral("RUSSIAN_CHARSET"), 204},
    };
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
            font.Charset = AsEnum(ctx, prop, it.value(), charsets);
        else if (key == u"Style") {
            if (!it.value().isArray())
                Fail(ctx, QStringLiteral("свойство Font.Style должно быть списком"));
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

// Properties every control knows; returns false when the name is not one of them.
bool SetControlProperty(const LoadContext &ctx, TControl *c, const QString &prop, const QJsonValue &v)
{
    if (prop == u"Left") c->SetLeft(AsInt(ctx, prop, v));
    else if (prop == u"Top") c->SetTop(AsInt(ctx, prop, v));
    else if (prop == u"Width") c->SetWidth(AsInt(ctx, prop, v));
    else if (prop == u"Height") c->SetHeight(AsInt(ctx, prop, v));
    else if (prop == u"Visible") c->SetVisible(AsBool(ctx, prop, v));
    else if (prop == u"Enabled") c->SetEnabled(AsBool(ctx, prop, v));
    else if (prop == u"Caption") c->SetCaption(AsText(ctx, prop, v));
    else if (prop == u"Font") c->SetFont(AsFont(ctx, v, c->Font()));
    else if (prop == u"Color") c->SetColor(AsColor(ctx, prop, v));
    else if (prop == u"TabOrder") c->SetTabOrder(AsInt(ctx, prop, v));
    else if (prop == u"BiDiMode") {
        static const std::map<QString, TBiDiMode> modes = {
            {QStringLiteral("bdLeftToRight"), TBiDiMode::bdLeftToRight},
            {QStringLiteral("bdRightToLeft"), TBiDiMode::bdRightToLeft},
            {QStringLiteral("bdRightToLeftNoAlign"), TBiDiMode::bdRightToLeftNoAlign},
            {QStringLiteral("bdRightToLeftReadingOnly"), TBiDiMode::bdRightToLeftReadingOnly},
        };
        c->SetBiDiMode(AsEnum(ctx, prop, v, modes));
    } else
        return false;
    return true;
}

bool SetKindProperty(const LoadContext &ctx, TComponent *component, const QString &prop, const QJsonValue &v)
{
    if (auto *label = dynamic_cast<TLabel *>(component)) {
        if (prop == u"AutoSize") { label->SetAutoSize(AsBool(ctx, prop, v)); return true; }
    } else if (auto *text = dynamic_cast<TStaticText *>(component)) {
        if (prop == u"AutoSize") { text->SetAutoSize(AsBool(ctx, prop, v)); return true; }
        if (prop == u"ShowAccelChar") { text->SetShowAccelChar(AsBool(ctx, prop, v)); return true; }
        if (prop == u"Alignment") {
            static const std::map<QString, TAlignment> names = {
                {QStringLiteral("taLeftJustify"), TAlignment::taLeftJustify},
                {QStringLiteral("taRightJustify"), TAlignment::taRightJustify},
                {QStringLiteral("taCenter"), TAlignment::taCenter},
            };
            text->SetAlignment(AsEnum(ctx, prop, v, names));
            return true;
        }
    } else if (auto *edit = dynamic_cast<TEdit *>(component)) {
        if (prop == u"Text") { edit->SetText(AsText(ctx, prop, v)); return true; }
    } else if (auto *radio = dynamic_cast<TRadioButton *>(component)) {
        if (prop == u"Checked") { radio->SetChecked(AsBool(ctx, prop, v)); return true; }
    } else if (auto *combo = dynamic_cast<TComboBox *>(component)) {
        if (prop == u"Items") { combo->SetItems(AsTextList(ctx, prop, v)); return true; }
        if (prop == u"Text") { combo->SetText(AsText(ctx, prop, v)); return true; }
        if (prop == u"ItemIndex") { combo->SetItemIndex(AsInt(ctx, prop, v)); return true; }
        if (prop == u"AutoComplete") { combo->SetAutoComplete(AsBool(ctx, prop, v)); return true; }
        if (prop == u"ItemHeight") { combo->SetItemHeight(AsInt(ctx, prop, v)); return true; }
        if (prop == u"DropDownCount") { combo->SetDropDownCount(AsInt(ctx, prop, v)); return true; }
        if (prop == u"Style") {
            static const std::map<QString, TComboBoxStyle> names = {
                {QStringLiteral("csDropDown"), TComboBoxStyle::csDropDown},
            };
            combo->SetStyle(AsEnum(ctx, prop, v, names));
            return true;
        }
    } else if (auto *list = dynamic_cast<TCheckListBox *>(component)) {
        if (prop == u"Items") { list->SetItems(AsTextList(ctx, prop, v)); return true; }
        if (prop == u"ItemHeight") { list->SetItemHeight(AsInt(ctx, prop, v)); return true; }
        if (prop == u"Border") { list->SetBorder(AsBool(ctx, prop, v)); return true; }
    } else if (auto *bevel = dynamic_cast<TBevel *>(component)) {
        if (prop == u"Shape") {
            static const std::map<QString, TBevelShape> names = {
                {QStringLiteral("bsBox"), TBevelShape::bsBox}, {QStringLiteral("bsFrame"), TBevelShape::bsFrame}};
            bevel->SetShape(AsEnum(ctx, prop, v, names));
            return true;
        }
        if (prop == u"Style") {
            static const std::map<QString, TBevelStyle> names = {
                {QStringLiteral("bsLowered"), TBevelStyle::bsLowered}, {QStringLiteral("bsRaised"), TBevelStyle::bsRaised}};
            bevel->SetStyle(AsEnum(ctx, prop, v, names));
            return true;
        }
    } else if (auto *image = dynamic_cast<TImage *>(component)) {
        if (prop == u"Picture") {
            const QString file = QDir::cleanPath(QFileInfo(ctx.path).dir().filePath(ToQString(AsText(ctx, prop, v))));
            try {
                image->LoadJpeg(ReadFile(file, ctx, QStringLiteral("картинку")));
            } catch (const Exception &e) {
                Fail(ctx, QStringLiteral("картинка %1: %2").arg(QFileInfo(file).fileName(), ToQString(e.Message())));
            }
            return true;
        }
    } else if (auto *timer = dynamic_cast<TTimer *>(component)) {
        if (prop == u"Enabled") { timer->SetEnabled(AsBool(ctx, prop, v)); return true; }
        if (prop == u"Interval") { timer->SetInterval(AsInt(ctx, prop, v)); return true; }
        return false;
    }
    auto *control = dynamic_cast<TControl *>(component);
    return control && SetControlProperty(ctx, control, prop, v);
}

void SetProperties(const LoadContext &ctx, TComponent *component, const QJsonValue &properties)
{
    if (properties.isUndefined())
        return;
    if (!properties.isObject())
        Fail(ctx, QStringLiteral("properties должно быть объектом"));
    const QJsonObject o = properties.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!SetKindProperty(ctx, component, it.key(), it.value()))
            Fail(ctx, QStringLiteral("неизвестное свойство %1").arg(it.key()));
}

void BindEvents(const LoadContext &ctx, TComponent *component, const QJsonValue &events)
{
    if (events.isUndefined())
        return;
    if (!events.isObject())
        Fail(ctx, QStringLiteral("events должно быть объектом"));
    const QJsonObject o = events.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString handlerName = it.value().toString();
        const auto &handlers = ctx.members->Handlers();
        auto handler = handlers.find(handlerName.toStdString());
        if (handler == handlers.end())
            Fail(ctx, QStringLiteral("неизвестный обработчик %1").arg(handlerName));
        TNotifyEvent *slot = nullptr;
        if (it.key() == u"OnClick") {
            if (auto *c = dynamic_cast<TControl *>(component))
                slot = &c->OnClick;
        } else if (it.key() == u"OnChange") {
            if (auto *c = dynamic_cast<TComboBox *>(component))
                slot = &c->OnChange;
            else if (auto *e = dynamic_cast<TEdit *>(component))
                slot = &e->OnChange;
        } else if (it.key() == u"OnTimer") {
            if (auto *t = dynamic_cast<TTimer *>(component))
                slot = &t->OnTimer;
        }
        if (!slot)
            Fail(ctx, QStringLiteral("неизвестное событие %1").arg(it.key()));
        *slot = handler->second;
    }
}

TComponent *CreateComponent(const LoadContext &ctx, const QString &className, TForm *form)
{
    if (className == u"TLabel") return new TLabel(form, form);
    if (className == u"TStaticText") return new TStaticText(form, form);
    if (className == u"TEdit") return new TEdit(form, form);
    if (className == u"TButton") return new TButton(form, form);
    if (className == u"TRadioButton") return new TRadioButton(form, form);
    if (className == u"TComboBox") return new TComboBox(form, form);
    if (className == u"TCheckListBox") return new TCheckListBox(form, form);
    if (className == u"TBevel") return new TBevel(form, form);
    if (className == u"TImage") return new TImage(form, form);
    if (className == u"TTimer") return new TTimer(form);
    Fail(ctx, QStringLiteral("неизвестный класс компонента %1").arg(className));
}

} // namespace

void LoadFormDescription(TForm *form, TMemberTable &members, const std::string &path)
{
    LoadContext ctx{QString::fromStdString(path), QString(), &members};
    const std::string text = ReadFile(ctx.path, ctx, QStringLiteral("описание окна"));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (doc.isNull() || !doc.isObject())
        Fail(ctx, QStringLiteral("это не JSON: %1").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != u"class" && it.key() != u"name" && it.key() != u"properties" && it.key() != u"components")
            Fail(ctx, QStringLiteral("неизвестный раздел %1").arg(it.key()));
    if (root.value(u"class").toString().toStdString() != form->ClassName())
        Fail(ctx, QStringLiteral("описание не для класса %1").arg(QString::fromStdString(form->ClassName())));
    form->SetName(FromQString(root.value(u"name").toString()));
    SetProperties(ctx, form, root.value(u"properties"));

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
        TComponent *component = CreateComponent(ctx, o.value(u"class").toString(), form);
        component->SetName(FromQString(ctx.componentName));
        component->BeginLoading();
        if (!member->second(component))
            Fail(ctx, QStringLiteral("класс %1 не подходит для этого компонента").arg(o.value(u"class").toString()));
        bound.insert(name);
        SetProperties(ctx, component, o.value(u"properties"));
        BindEvents(ctx, component, o.value(u"events"));
    }
    ctx.componentName.clear();
    for (const auto &[name, bind] : members.Components())
        if (!bound.count(name))
            Fail(ctx, QStringLiteral("в описании нет компонента %1").arg(QString::fromStdString(name)));
}
