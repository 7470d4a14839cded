// The window-description reader: every property kind on a small fixture, and each way a
// description can be wrong.
#include "rtl/SysUtils.h"
#include "vcl/CheckLst.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormReader.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/QtBridge.h"

#include <QApplication>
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

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestForm.h"
#include "common/Layout.h"
#include "common/TestSupport.h"

namespace {

// VCL_FIXTURES has to be a string literal, because it is joined to the slash while compiling. It
// names the directory alone: the slash is added here, so "TTestForm.json" becomes that directory,
// a slash and the name.
QString FixturePath(const QString &name)
{
    return QStringLiteral(VCL_FIXTURES "/") + name;
}

// Parses the fixture anew on every call, so a test may change the object it gets without touching
// what the next test sees. The check is EXPECT because ASSERT needs a function that returns
// nothing; if the file cannot be read or parsed, the result is an empty object.
QJsonObject FixtureJson()
{
    QFile f(FixturePath("TTestForm.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// Constructing the form only hands it the path; the description takes effect in Load, so every
// check has to follow that call. The expected values are the ones written in TTestForm.json, and a
// change to the fixture has to be repeated here.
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
    EXPECT_EQ(form.Label1->Widget()->font().pixelSize(), 19); // a designer's height is in pixels
    EXPECT_TRUE(form.Label1->Font().Italic);
    EXPECT_TRUE(form.Label1->Font().Underline);
    EXPECT_FALSE(form.Label1->Font().Bold);
    EXPECT_EQ(form.Label1->Font().Charset, 204);
    // No font of its own: the form's.
    EXPECT_TRUE(form.Edit1->ParentFont());
    // Compares the whole font rather than its name alone, so a control that follows the form in
    // part, say in family but not in height, fails as well.
    EXPECT_EQ(form.Edit1->Font(), form.Font());
    EXPECT_EQ(form.Button1->Font().Color, clBtnHighlight);

    EXPECT_EQ(form.Bevel1->Shape(), TBevelShape::bsFrame);
    EXPECT_EQ(form.Bevel1->Style(), TBevelStyle::bsLowered);
    EXPECT_EQ(form.Image1->PictureWidth(), 40);
    EXPECT_EQ(form.Image1->PictureHeight(), 30);
    EXPECT_FALSE(form.Image1->Visible());

    // ASSERT rather than EXPECT: with fewer items the test stops here, before Item(2) is asked of
    // a list that may not have it.
    ASSERT_EQ(form.ComboBox1->ItemCount(), 5);
    EXPECT_EQ(form.ComboBox1->Item(2), AnsiString("12 (Двенадцать)"));
    // Index -1 means that no item is chosen, so the text checked next cannot come from the index;
    // it has to be kept from the description as a value of its own.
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
    // Both events were raised by hand, once each, so exactly 1 shows two things: the handler named
    // in the description is connected, and it is connected only once.
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(form.ticks, 1);
    // The thirteen are the components checked above: one label, edit, bevel, image, combo box,
    // check list and timer, and two each of buttons, static texts and radio buttons. A component
    // added to the fixture changes this number.
    EXPECT_EQ(form.Components().size(), 13u);
}

// The fixture is what the reader's tests load: it must use every property and event that each kind
// publishes in its own table, so that a wrongly wired entry shows in the loaded form.
// The fonts read from a description alone, for warming them before any form loads, are the ones
// the loaded form and its controls end up with: no more, none missing, in the order met.
TEST(FormReader, DescriptionFontsAreThoseOfTheLoadedControls)
{
    // The same path serves both ways of reading, the loaded form and DescriptionFonts, so the two
    // lists can differ only through the code and not through the input.
    const std::string path = FixturePath("TTestForm.json").toStdString();
    TTestForm form(nullptr, path);
    form.Load();
    std::vector<TFont> loaded{form.Font()};
    // Builds the expected list the slow way: the form's font first, then each control's font in
    // the order of Components(), unless an equal one is there already. A control that uses the
    // form's font, as Edit1 does, therefore adds nothing. The cast gives null for a component that
    // is not a control, such as the timer, and it is passed over.
    for (TComponent *c : form.Components())
        if (auto *control = dynamic_cast<TControl *>(c))
            if (std::find(loaded.begin(), loaded.end(), control->Font()) == loaded.end())
                loaded.push_back(control->Font());
    // With only one or two fonts, a wrong order or a missed duplicate could go unnoticed, so the
    // fixture has to give at least three different ones.
    ASSERT_GT(loaded.size(), 2u) << "the fixture should name several fonts";
    const std::vector<TFont> read = DescriptionFonts(path);
    // Equal sizes have to be settled before the loop, which uses one index for both lists.
    // Comparing by position also makes the order part of what is promised.
    ASSERT_EQ(read.size(), loaded.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_TRUE(read[i] == loaded[i]) << "font " << i << ": " << read[i].Name.ToUtf8() << " " << read[i].Height
                                          << " against " << loaded[i].Name.ToUtf8() << " " << loaded[i].Height;
}

TEST(FormReader, TheFixtureUsesEverythingEachKindPublishes)
{
    const QJsonObject root = FixtureJson();
    std::map<std::string, std::set<std::string>> used; // by class: the properties and events set
    // Files every key of both sections under the component's class. A component without one of the
    // sections adds nothing, since a missing value reads as an empty object. Keys of everything
    // but the timer are also filed under TControl: no component is of that class itself, so its
    // own properties can only be seen in use through the other kinds.
    auto note = [&used](const std::string &className, const QJsonObject &component) {
        for (const char *section : {"properties", "events"})
            for (const QString &key : component.value(section).toObject().keys()) {
                used[className].insert(key.toStdString());
                if (className != "TTimer")
                    used["TControl"].insert(key.toStdString());
            }
    };
    note("TForm", root);
    for (const QJsonValue &c : root.value("components").toArray())
        note(c.toObject().value("class").toString().toStdString(), c.toObject());

    // The list is kept by hand: a new kind of component is checked only once its table is added
    // here.
    const TClassInfo *kinds[] = {&TControl::Published, &TLabel::Published, &TStaticText::Published, &TEdit::Published,
                                 &TButton::Published, &TRadioButton::Published, &TComboBox::Published,
                                 &TCheckListBox::Published, &TBevel::Published, &TImage::Published, &TTimer::Published};
    for (const TClassInfo *kind : kinds) {
        std::vector<std::string> own = kind->PropertyNames(), inherited;
        for (const std::string &e : kind->EventNames())
            own.push_back(e);
        // A kind without a base keeps the inherited list empty, so all its names are checked under
        // its own class. For the others, the names of the base are left out below and are asked
        // for only when the loop reaches the base.
        if (kind->Base()) {
            inherited = kind->Base()->PropertyNames();
            for (const std::string &e : kind->Base()->EventNames())
                inherited.push_back(e);
        }
        for (const std::string &name : own)
            if (std::find(inherited.begin(), inherited.end(), name) == inherited.end()) {
                EXPECT_TRUE(used[kind->Name()].count(name)) << kind->Name() << "." << name << " is not in the fixture";
            }
        // Every registered kind is made by its name.
        if (kind != &TControl::Published) {
            // Compares addresses, not contents: the lookup by name has to return the very table
            // that the class publishes, not an equal copy.
            EXPECT_EQ(TClassInfo::Find(kind->Name()), kind) << kind->Name();
        }
    }
    EXPECT_EQ(TClassInfo::Find("TControl"), nullptr); // not a kind a description can place
    EXPECT_EQ(TClassInfo::Find("TForm"), nullptr);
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
        // These go through the toolkit's own input, so the path from the widget to the handler is
        // tested too, unlike a direct DoClick.
        QTest::mouseClick(form.Button1->Widget(), Qt::LeftButton);
        // Without a point the click would land in the middle of the widget, but a Qt radio button
        // reacts only over its indicator and text. The point 6 across and 10 down stays near the
        // left edge, where the indicator is.
        QTest::mouseClick(form.RadioButton1->Widget(), Qt::LeftButton, {}, QPoint(6, 10));
        Choose(form.ComboBox1, 2);
        Type(form.Edit1, "x");
        form.Timer1->DoTimer();
    };
    // Puts all five counters in one string, so a failed comparison shows at once which event came
    // through and how often.
    auto fired = [&form] {
        return "click " + std::to_string(form.clicks) + ", radio click " + std::to_string(form.radioClicks) +
               ", change " + std::to_string(form.changes) + ", edit " + std::to_string(form.edits) + ", tick " +
               std::to_string(form.ticks);
    };
    // The description leaves the form hidden, and the simulated mouse needs a widget that is on
    // screen, so the form is shown before any input is sent.
    form.Show();
    form.BeginLoading(); // the state the reader keeps the form in while it builds it
    poke();
    EXPECT_EQ(fired(), "click 0, radio click 0, change 0, edit 0, tick 0");
    // Ends the loading state. The same input is then sent again to the same controls, and each
    // counter has to go from 0 to 1: events held back during loading must be dropped, since
    // replaying them later would make a counter read 2.
    form.Loaded();
    poke();
    EXPECT_EQ(fired(), "click 1, radio click 1, change 1, edit 1, tick 1");
}

// A greater stack index means nearer to the top. Each line compares one pair, so only the order of
// the two matters and the index values themselves may change.
TEST(FormReader, WindowedControlsLieAboveGraphicOnesAndLaterAboveEarlier)
{
    TTestForm form(nullptr, FixturePath("TTestForm.json").toStdString());
    form.Load();
    // The bevel is created after the label but both lie beneath every windowed control.
    EXPECT_LT(StackIndex(form.Label1), StackIndex(form.Bevel1));
    EXPECT_LT(StackIndex(form.Image1), StackIndex(form.ComboBox1));
    EXPECT_LT(StackIndex(form.Bevel1), StackIndex(form.Edit1));
    // Both are windowed, so the kind does not decide between them and only the order of creation
    // is left.
    EXPECT_LT(StackIndex(form.Button1), StackIndex(form.Button2));
}

// One row of the table below: a single change to a good description and the message it has to
// cause. Each test starts from a freshly read fixture, so changes never add up.
struct BrokenCase {
    // Serves twice: it finishes the sentence "loaded although ..." and, through CaseName, becomes
    // the test's name. The test framework refuses duplicate names, so each row needs wording of
    // its own.
    const char *what;
    std::function<void(QJsonObject &root)> mutate;
    const char *expected; // the whole message after the description's name; "..." ends one that goes on
};

// Has to stay in the same namespace as BrokenCase, because the test framework finds it by the
// argument's type. Without it, a failing case would be printed as raw bytes.
void PrintTo(const BrokenCase &c, std::ostream *os)
{
    *os << c.what;
}

class FormReaderErrors : public ::testing::TestWithParam<BrokenCase> {};

namespace {

// The fixture description changed by `mutate`, written with its pictures into `dir`.
QString WriteChangedFixture(const QTemporaryDir &dir, const std::function<void(QJsonObject &root)> &mutate)
{
    // Copying never overwrites an existing file, so every call needs a new, empty directory. The
    // name none.jpg is left out of the list on purpose: the case of the missing picture relies on
    // it not being there.
    EXPECT_TRUE(dir.isValid());
    for (const char *pic : {"small.jpg", "progressive.jpg", "truncated.jpg", "text.jpg", "damaged.jpg"})
        EXPECT_TRUE(QFile::copy(FixturePath(pic), dir.filePath(pic)));
    QJsonObject root = FixtureJson();
    mutate(root);
    // The file keeps the fixture's name because the error messages quote it; under another name
    // every expected message would differ.
    const QString path = dir.filePath("TTestForm.json");
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    // Written data may still sit in a buffer, so the flush belongs to the check: a failure to
    // store it shows here and not later as a puzzling reader error.
    EXPECT_TRUE(out.write(QJsonDocument(root).toJson()) > 0 && out.flush());
    return path;
}

} // namespace

TEST_P(FormReaderErrors, RefusesWithAClearMessage)
{
    QTemporaryDir dir;
    // The directory is deleted when `dir` goes out of scope, so `dir` is declared before the form
    // and outlives it.
    const QString path = WriteChangedFixture(dir, GetParam().mutate);

    TTestForm form(nullptr, path.toStdString());
    try {
        form.Load();
        FAIL() << "loaded although " << GetParam().what;
    } catch (const Exception &e) {
        // The row supplies everything after the file name. An error in a component starts with its
        // name, giving "(TTestForm.json, Label1): ...", while one of the form as a whole closes
        // the bracket at once, giving "(TTestForm.json): ...".
        std::string expected = "Ошибка в описании окна (TTestForm.json" + std::string(GetParam().expected);
        std::string message = e.Message().ToUtf8();
        if (expected.ends_with("...")) {
            // Takes off the three dots and cuts the message to the same number of bytes, so only
            // the beginning is compared. A message shorter than that is left whole and fails the
            // comparison.
            expected.resize(expected.size() - 3);
            message.resize(std::min(message.size(), expected.size()));
        }
        EXPECT_EQ(message, expected);
    }
}

namespace {

// Sets one key of the named component: inside the given section, or directly on the component when
// the section is empty. A missing section is created, and an existing value is replaced whole, so
// a Font given here keeps none of the fixture's other font properties.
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
            // JSON values are copied when read, so a change has to be put back at every level: the
            // section into the component, the component into the array, and the array into the
            // root. Leaving out one step would lose the change silently, and the fixture would
            // load without an error.
            QJsonObject s = c.value(section).toObject();
            s.insert(key, value);
            c.insert(section, s);
        }
        components[i] = c;
    }
    root.insert("components", components);
}

void AppendCopy(QJsonObject &root, const QString &name)
{
    QJsonArray components = root.value("components").toArray();
    // Walks the array still held by the root and appends to the copy, so the added component is
    // not visited in turn and the loop ends. One Label1 becomes two, the second at the end.
    for (const QJsonValue &c : root.value("components").toArray())
        if (c.toObject().value("name").toString() == name)
            components.append(c);
    root.insert("components", components);
}

void RemoveComponent(QJsonObject &root, const QString &name)
{
    QJsonArray components = root.value("components").toArray();
    // Removing an element moves the next one into its place, so the index steps back before the
    // loop advances it. With a match at 3, the old element 4 is now at 3 and is looked at next.
    for (int i = 0; i < components.size(); ++i)
        if (components[i].toObject().value("name").toString() == name)
            components.removeAt(i--);
    root.insert("components", components);
}

} // namespace

// Every row is one mistake and nothing else, so the message can only be about that mistake. Where
// the component itself is gone or has no name, the expected text names no component. Rows ending
// in three dots leave the rest of the message open.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormReaderErrors,
    ::testing::Values(
        BrokenCase{"an unknown class", [](QJsonObject &r) { SetComponentField(r, "Label1", "", "class", "TMemo"); }, ", Label1): неизвестный класс компонента TMemo"},
        BrokenCase{"an unknown property", [](QJsonObject &r) { SetComponentField(r, "Label1", "properties", "WordWrapp", true); }, ", Label1): неизвестное свойство WordWrapp"},
        BrokenCase{"a property of another kind", [](QJsonObject &r) { SetComponentField(r, "Label1", "properties", "ShowAccelChar", true); }, ", Label1): неизвестное свойство ShowAccelChar"},
        BrokenCase{"a control property on the timer", [](QJsonObject &r) { SetComponentField(r, "Timer1", "properties", "Left", 8); }, ", Timer1): неизвестное свойство Left"},
        BrokenCase{"an unknown form property", [](QJsonObject &r) { r.insert("properties", QJsonObject{{"Interval", 5}}); }, "): неизвестное свойство Interval"},
        BrokenCase{"an unknown font property", [](QJsonObject &r) { SetComponentField(r, "Label1", "properties", "Font", QJsonObject{{"Size", 8}}); }, ", Label1): неизвестное свойство Font.Size"},
        BrokenCase{"an unknown enum value", [](QJsonObject &r) { SetComponentField(r, "Bevel1", "properties", "Shape", "bsCircle"); }, ", Bevel1): неизвестное значение свойства Shape: [\"bsCircle\"]"},
        BrokenCase{"an enum value of another property", [](QJsonObject &r) { SetComponentField(r, "Bevel1", "properties", "Shape", "bsRaised"); }, ", Bevel1): неизвестное значение свойства Shape: [\"bsRaised\"]"},
        BrokenCase{"an unknown colour", [](QJsonObject &r) { SetComponentField(r, "RadioButton1", "properties", "Color", "clPink"); }, ", RadioButton1): неизвестное значение свойства Color: [\"clPink\"]"},
        BrokenCase{"a colour given as a number", [](QJsonObject &r) { SetComponentField(r, "RadioButton1", "properties", "Color", 255); }, ", RadioButton1): неизвестное значение свойства Color: [255]"},
        BrokenCase{"an unknown charset", [](QJsonObject &r) { SetComponentField(r, "Label1", "properties", "Font", QJsonObject{{"Charset", "KOI8_CHARSET"}}); }, ", Label1): неизвестное значение свойства Font.Charset: [\"KOI8_CHARSET\"]"},
        BrokenCase{"a text where a number belongs", [](QJsonObject &r) { SetComponentField(r, "Label1", "properties", "Left", "8"); }, ", Label1): свойство Left должно быть целым числом"},
        BrokenCase{"a fraction where a whole number belongs", [](QJsonObject &r) { SetComponentField(r, "ComboBox1", "properties", "ItemIndex", 1.5); }, ", ComboBox1): свойство ItemIndex должно быть целым числом"},
        BrokenCase{"a number where true or false belongs", [](QJsonObject &r) { SetComponentField(r, "Timer1", "properties", "Enabled", 1); }, ", Timer1): свойство Enabled должно быть true или false"},
        BrokenCase{"a number where a text belongs", [](QJsonObject &r) { SetComponentField(r, "Button1", "properties", "Caption", 5); }, ", Button1): свойство Caption должно быть строкой"},
        BrokenCase{"a text where a list belongs", [](QJsonObject &r) { SetComponentField(r, "CheckListBox1", "properties", "Items", "1"); }, ", CheckListBox1): свойство Items должно быть списком строк"},
        BrokenCase{"a component twice", [](QJsonObject &r) { AppendCopy(r, "Label1"); }, ", Label1): компонент с этим именем уже есть"},
        BrokenCase{"a component without a name", [](QJsonObject &r) { SetComponentField(r, "Label1", "", "name", ""); }, "): у компонента нет имени"},
        BrokenCase{"an unknown section of a component", [](QJsonObject &r) { SetComponentField(r, "Label1", "", "property", QJsonObject{}); }, ", Label1): неизвестный раздел property"},
        BrokenCase{"an unknown section of the form", [](QJsonObject &r) { r.insert("event", QJsonObject{}); }, "): неизвестный раздел event"},
        BrokenCase{"properties that are not an object", [](QJsonObject &r) { SetComponentField(r, "Label1", "", "properties", 5); }, ", Label1): properties должно быть объектом"},
        BrokenCase{"events that are not an object", [](QJsonObject &r) { SetComponentField(r, "Button1", "", "events", "ButtonClick"); }, ", Button1): events должно быть объектом"},
        BrokenCase{"a component the form does not have", [](QJsonObject &r) { SetComponentField(r, "Label1", "", "name", "Label77"); }, ", Label77): у окна нет компонента с таким именем"},
        BrokenCase{"a member the description lacks", [](QJsonObject &r) { RemoveComponent(r, "Edit1"); }, "): в описании нет компонента Edit1"},
        BrokenCase{"a class that does not fit the member", [](QJsonObject &r) { SetComponentField(r, "Edit1", "", "class", "TButton"); }, ", Edit1): класс TButton не подходит для этого компонента"},
        BrokenCase{"an unknown handler", [](QJsonObject &r) { SetComponentField(r, "Button1", "events", "OnClick", "Button9Click"); }, ", Button1): неизвестный обработчик Button9Click"},
        BrokenCase{"an event the kind does not have", [](QJsonObject &r) { SetComponentField(r, "Timer1", "events", "OnClick", "ButtonClick"); }, ", Timer1): неизвестное событие OnClick"},
        BrokenCase{"a description for another class", [](QJsonObject &r) { r.insert("class", "TForm9"); }, "): описание не для класса TTestForm"},
        BrokenCase{"a progressive picture", [](QJsonObject &r) { SetComponentField(r, "Image1", "properties", "Picture", "progressive.jpg"); }, ", Image1): картинка progressive.jpg: картинка не в базовом формате JPEG"},
        BrokenCase{"a truncated picture", [](QJsonObject &r) { SetComponentField(r, "Image1", "properties", "Picture", "truncated.jpg"); }, ", Image1): картинка truncated.jpg: картинка JPEG повреждена..."},
        BrokenCase{"a picture that is not JPEG", [](QJsonObject &r) { SetComponentField(r, "Image1", "properties", "Picture", "text.jpg"); }, ", Image1): картинка text.jpg: картинка JPEG повреждена..."},
        BrokenCase{"a missing picture", [](QJsonObject &r) { SetComponentField(r, "Image1", "properties", "Picture", "none.jpg"); }, ", Image1): не удаётся прочитать картинку ..."}),
    [](const ::testing::TestParamInfo<BrokenCase> &info) { return CaseName(info.param.what); });

// The colour and charset names a description may use. Each reads as the value the classic
// designer gives it; a system colour shows as the theme's colour of its role, or as the classic
// system's value where the theme has no such role; and the layout lines write each colour back
// under its own name.
TEST(FormReader, ColourAndCharsetNames)
{
    // A theme whose roles all differ, so that a colour shown in the wrong role tells.
    const QPalette saved = QApplication::palette();
    // Starts from the palette in use, so only the four roles set below change and all others stay
    // as they were.
    QPalette theme = saved;
    theme.setColor(QPalette::WindowText, QColor(1, 2, 3));
    theme.setColor(QPalette::Button, QColor(10, 20, 30));
    theme.setColor(QPalette::Light, QColor(100, 110, 120));
    theme.setColor(QPalette::Window, QColor(200, 210, 220));
    // The palette belongs to the whole application and colours are resolved against it when asked
    // for, so it has to be in place before the loop and put back after it.
    QApplication::setPalette(theme);
    const struct {
        const char *name;
        TColor value;
        QColor shown;
    } colours[] = {
        {"clBlack", 0x000000, QColor(0, 0, 0)},
        {"clWhite", 0xFFFFFF, QColor(255, 255, 255)},
        {"clWindowText", 0x80000008, QColor(1, 2, 3)},
        {"clBtnFace", 0x8000000F, QColor(10, 20, 30)},
        {"clBtnHighlight", 0x80000014, QColor(100, 110, 120)},
        {"clGradientInactiveCaption", 0x8000001C, QColor(0xD7, 0xE4, 0xF2)},
    };
    for (const auto &c : colours) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The description is written before the form is constructed, and the lambda is used up
        // within that call, so capturing the loop's variable by reference is enough.
        TTestForm form(nullptr, WriteChangedFixture(dir, [&](QJsonObject &r) {
                                    SetComponentField(r, "RadioButton1", "properties", "Color", c.name);
                                }).toStdString());
        form.Load();
        // The form has to keep the system colour itself and not the colour it stands for at the
        // moment: clBtnFace stays 0x8000000F here, and only ToQColor in the next line turns it
        // into 10, 20, 30.
        EXPECT_EQ(form.RadioButton1->Color(), c.value);
        EXPECT_EQ(ToQColor(form.RadioButton1->Color()), c.shown);
        EXPECT_EQ(layout::ColourName(c.value), c.name);
    }
    // A system colour with no name shows as the window's background.
    EXPECT_EQ(ToQColor(0x80000001), QColor(200, 210, 220));
    // The checks above are EXPECT, which carry on after a failure, so a wrong colour does not
    // leave the test theme behind for the tests that follow.
    QApplication::setPalette(saved);

    const struct {
        const char *name;
        int value;
    } charsets[] = {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"RUSSIAN_CHARSET", 204}};
    for (const auto &c : charsets) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TTestForm form(nullptr, WriteChangedFixture(dir, [&](QJsonObject &r) {
                                    // The object replaces Label1's whole font, so Charset is the
                                    // only font property the description gives it in this load.
                                    SetComponentField(r, "Label1", "properties", "Font", QJsonObject{{"Charset", c.name}});
                                }).toStdString());
        form.Load();
        EXPECT_EQ(form.Label1->Font().Charset, c.value);
    }
}
