// The window-description reader: every property kind on a small fixture, and each way a
// description can be wrong.
#include "rtl/SysUtils.h"
#include "vcl/CheckLst.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include "TestForm.h"
#include "common/TestSupport.h"

namespace {

QString FixturePath(const QString &name)
{
    return QStringLiteral(VCL_FIXTURES "/") + name;
}

QJsonObject FixtureJson()
{
    QFile f(FixturePath("TTestForm.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

TEST(FormReader, LoadsEveryPropertyKind)
{
    TTestForm form(nullptr, FixturePath("TTestForm.json").toStdString());
    form.Load();

    EXPECT_EQ(form.Name(), AnsiString("TestForm"));
    EXPECT_EQ(form.Caption(), AnsiString("Проба & окно"));
    EXPECT_EQ(form.Color(), clWhite);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.Width(), 400);

    // A font of its own, with every style flag and a charset.
    EXPECT_EQ(form.Label1->Font().Name, AnsiString("Monotype Corsiva"));
    EXPECT_EQ(form.Label1->Font().Height, 19);
    EXPECT_TRUE(form.Label1->Font().Italic);
    EXPECT_TRUE(form.Label1->Font().Underline);
    EXPECT_FALSE(form.Label1->Font().Bold);
    EXPECT_EQ(form.Label1->Font().Charset, 204);
    // No font of its own: the form's.
    EXPECT_TRUE(form.Edit1->ParentFont());
    EXPECT_EQ(form.Edit1->Font(), form.Font());
    EXPECT_EQ(form.Button1->Font().Color, clBtnHighlight);

    EXPECT_EQ(form.Bevel1->Shape(), TBevelShape::bsFrame);
    EXPECT_EQ(form.Bevel1->Style(), TBevelStyle::bsLowered);
    EXPECT_EQ(form.Image1->PictureWidth(), 40);
    EXPECT_EQ(form.Image1->PictureHeight(), 30);
    EXPECT_FALSE(form.Image1->Visible());

    ASSERT_EQ(form.ComboBox1->ItemCount(), 5);
    EXPECT_EQ(form.ComboBox1->Item(2), AnsiString("12 (Двенадцать)"));
    EXPECT_EQ(form.ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(form.ComboBox1->Text(), AnsiString("Выберите"));
    EXPECT_EQ(form.ComboBox1->DropDownCount(), 8);
    EXPECT_EQ(form.ComboBox1->TabOrder(), 1);

    EXPECT_FALSE(form.StaticText1->AutoSize());
    EXPECT_EQ(form.StaticText2->BiDiMode(), TBiDiMode::bdRightToLeftReadingOnly);
    EXPECT_EQ(form.RadioButton1->Color(), clGradientInactiveCaption);
    EXPECT_TRUE(form.RadioButton2->Checked());
    EXPECT_FALSE(form.Button2->Visible());
    EXPECT_EQ(form.CheckListBox1->ItemCount(), 5);
    EXPECT_FALSE(form.CheckListBox1->Enabled());
    EXPECT_FALSE(form.CheckListBox1->Border());
    EXPECT_TRUE(form.Timer1->Enabled());
    EXPECT_EQ(form.Timer1->Interval(), 1000);

    // Events are bound to the handlers the description names.
    form.Button1->DoClick();
    form.Timer1->DoTimer();
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(form.ticks, 1);
    EXPECT_EQ(form.Components().size(), 13u);
}

TEST(FormReader, NothingFiresWhileLoading)
{
    TTestForm form(nullptr, FixturePath("TTestForm.json").toStdString());
    form.Load();
    // The description set the combo box's index and text, the edit's text and started the timer;
    // none of it is the user's doing.
    EXPECT_EQ(form.changes + form.clicks + form.ticks + form.edits + form.radioClicks, 0);

    // Every way an event comes in, through the toolkit where it has one.
    auto poke = [&form] {
        QTest::mouseClick(form.Button1->Widget(), Qt::LeftButton);
        QTest::mouseClick(form.RadioButton1->Widget(), Qt::LeftButton, {}, QPoint(6, 10));
        Choose(form.ComboBox1, 2);
        Type(form.Edit1, "x");
        form.Timer1->DoTimer();
    };
    auto fired = [&form] {
        return "click " + std::to_string(form.clicks) + ", radio click " + std::to_string(form.radioClicks) +
               ", change " + std::to_string(form.changes) + ", edit " + std::to_string(form.edits) + ", tick " +
               std::to_string(form.ticks);
    };
    form.Show();
    form.BeginLoading(); // the state the reader keeps the form in while it builds it
    poke();
    EXPECT_EQ(fired(), "click 0, radio click 0, change 0, edit 0, tick 0");
    form.Loaded();
    poke();
    EXPECT_EQ(fired(), "click 1, radio click 1, change 1, edit 1, tick 1");
}

TEST(FormReader, WindowedControlsLieAboveGraphicOnesAndLaterAboveEarlier)
{
    TTestForm form(nullptr, FixturePath("TTestForm.json").toStdString());
    form.Load();
    // The bevel is created after the label but both lie beneath every windowed control.
    EXPECT_LT(StackIndex(form.Label1), StackIndex(form.Bevel1));
    EXPECT_LT(StackIndex(form.Image1), StackIndex(form.ComboBox1));
    EXPECT_LT(StackIndex(form.Bevel1), StackIndex(form.Edit1));
    EXPECT_LT(StackIndex(form.Button1), StackIndex(form.Button2));
}

struct BrokenCase {
    const char *what;
    std::function<void(QJsonObject &root)> mutate;
    const char *expected; // a piece of the error message
};

void PrintTo(const BrokenCase &c, std::ostream *os)
{
    *os << c.what;
}

class FormReaderErrors : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(FormReaderErrors, RefusesWithAClearMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *pic : {"small.jpg", "progressive.jpg", "truncated.jpg", "text.jpg", "damaged.jpg"})
        ASSERT_TRUE(QFile::copy(FixturePath(pic), dir.filePath(pic)));
    QJsonObject root = FixtureJson();
    GetParam().mutate(root);
    const QString path = dir.filePath("TTestForm.json");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(root).toJson());
    out.close();

    TTestForm form(nullptr, path.toStdString());
    try {
        form.Load();
        FAIL() << "loaded although " << GetParam().what;
    } catch (const Exception &e) {
        EXPECT_NE(e.Message().ToUtf8().find(GetParam().expected), std::string::npos) << e.Message().ToUtf8();
    }
}

namespace {

void SetComponentField(QJsonObject &root, const QString &name, const QString &section, const QString &key, const QJsonValue &value)
{
    QJsonArray components = root.value("components").toArray();
    for (int i = 0; i < components.size(); ++i) {
        QJsonObject c = components[i].toObject();
        if (c.value("name").toString() != name)
            continue;
        if (section.isEmpty()) {
            c.insert(key, value);
        } else {
            QJsonObject s = c.value(section).toObject();
            s.insert(key, value);
            c.insert(section, s);
        }
        components[i] = c;
    }
    root.insert("components", components);
}

void RemoveComponent(QJsonObject &root, const QString &name)
{
    QJsonArray components = root.value("components").toArray();
    for (int i = 0; i < components.size(); ++i)
        if (components[i].toObject().value("name").toString() == name)
            components.removeAt(i--);
    root.insert("components", components);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, FormReaderErrors,
    ::testing::Values(
        BrokenCase{"an unknown class", [](QJsonObject &r) { SetComponentField(r, "Label1", "", "class", "TMemo"); }, "неизвестный класс компонента TMemo"},
        BrokenCase{"an unknown property", [](QJsonObject &r) { SetComponentField(r, "Label1", "properties", "WordWrapp", true); }, "неизвестное свойство WordWrapp"},
        BrokenCase{"an unknown font property", [](QJsonObject &r) { SetComponentField(r, "Label1", "properties", "Font", QJsonObject{{"Size", 8}}); }, "неизвестное свойство Font.Size"},
        BrokenCase{"an unknown enum value", [](QJsonObject &r) { SetComponentField(r, "Bevel1", "properties", "Shape", "bsCircle"); }, "неизвестное значение свойства Shape"},
        BrokenCase{"an unknown colour", [](QJsonObject &r) { SetComponentField(r, "RadioButton1", "properties", "Color", "clPink"); }, "Color"},
        BrokenCase{"a text where a number belongs", [](QJsonObject &r) { SetComponentField(r, "Label1", "properties", "Left", "8"); }, "Left должно быть целым числом"},
        BrokenCase{"a component the form does not have", [](QJsonObject &r) { SetComponentField(r, "Label1", "", "name", "Label77"); }, "Label77): у окна нет компонента"},
        BrokenCase{"a member the description lacks", [](QJsonObject &r) { RemoveComponent(r, "Edit1"); }, "нет компонента Edit1"},
        BrokenCase{"a class that does not fit the member", [](QJsonObject &r) { SetComponentField(r, "Edit1", "", "class", "TButton"); }, "класс TButton не подходит"},
        BrokenCase{"an unknown handler", [](QJsonObject &r) { SetComponentField(r, "Button1", "events", "OnClick", "Button9Click"); }, "неизвестный обработчик Button9Click"},
        BrokenCase{"an event the kind does not have", [](QJsonObject &r) { SetComponentField(r, "Timer1", "events", "OnClick", "ButtonClick"); }, "неизвестное событие OnClick"},
        BrokenCase{"a description for another class", [](QJsonObject &r) { r.insert("class", "TForm9"); }, "не для класса TTestForm"},
        BrokenCase{"a progressive picture", [](QJsonObject &r) { SetComponentField(r, "Image1", "properties", "Picture", "progressive.jpg"); }, "не в базовом формате"},
        BrokenCase{"a truncated picture", [](QJsonObject &r) { SetComponentField(r, "Image1", "properties", "Picture", "truncated.jpg"); }, "повреждена"},
        BrokenCase{"a picture that is not JPEG", [](QJsonObject &r) { SetComponentField(r, "Image1", "properties", "Picture", "text.jpg"); }, "повреждена"},
        BrokenCase{"a missing picture", [](QJsonObject &r) { SetComponentField(r, "Image1", "properties", "Picture", "none.jpg"); }, "не удаётся прочитать картинку"}),
    [](const ::testing::TestParamInfo<BrokenCase> &info) { return CaseName(info.param.what); });
