// A control whose window cannot show it yet keeps its state only and makes its widget when it
// comes into view. Whatever it was given meanwhile must be on that widget, exactly as on one that
// was there all along: every published property, set through its published setter, is compared
// on the two windows' widgets and pixels.
#include "TestForm.h"
#include "vcl/Published.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

namespace {

// A value as a description gives it, for the published setters.
class TestValue : public TPropertyValue {
public:
    explicit TestValue(QJsonValue v) : v_(std::move(v)) {}
    bool Boolean() const override { return v_.toBool(); }
    int Integer() const override { return v_.toInt(); }
    TColor Color() const override
    {
        // Only the names listed here are told apart; whatever else the value holds comes out as
        // clBtnFace, so a new colour in the table needs its own branch.
        const QString name = v_.toString();
        return name == u"clWhite" ? clWhite : name == u"clBlack" ? clBlack : name == u"clBtnHighlight" ? clBtnHighlight : clBtnFace;
    }
    AnsiString Text() const override { return AnsiString::FromUtf8(v_.toString().toStdString()); }
    std::vector<AnsiString> TextList() const override
    {
        // A value that is not an array gives an empty list, since toArray falls back to an empty
        // array.
        std::vector<AnsiString> items;
        for (const QJsonValue &item : v_.toArray())
            items.push_back(AnsiString::FromUtf8(item.toString().toStdString()));
        return items;
    }
    TFont Font(const TFont &base) const override
    {
        // The base supplies only what is not set below: a field the description leaves out gets
        // the default given here, not the base's own value. The common Font case, for one, yields
        // height 17, italic, neither bold nor underlined, in 0x0000FF, which is red because a
        // TColor keeps red in its lowest byte.
        TFont font = base;
        const QJsonObject o = v_.toObject();
        font.Name = AnsiString::FromUtf8(o.value(u"Name").toString("MS Sans Serif").toStdString());
        font.Height = o.value(u"Height").toInt(11);
        font.Bold = o.value(u"Bold").toBool();
        font.Italic = o.value(u"Italic").toBool();
        font.Underline = o.value(u"Underline").toBool();
        font.Color = o.value(u"Red").toBool() ? 0x0000FF : clWindowText;
        return font;
    }
    size_t Choice(const std::vector<std::string> &names) const override
    {
        // The position in the setter's own list of names is the answer. A name that is not in it
        // throws, so a misspelt value in the table cannot pass as the first choice.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == v_.toString().toStdString())
                return i;
        throw std::runtime_error("no such choice in the test's table");
    }
    void Picture(const std::function<void(const std::string &data)> &use) const override
    {
        // The path is taken from the fixtures directory, hence the steps upwards in the Image1
        // case. The data is handed to the callback instead of being returned, and a missing file
        // throws before the callback is run.
        QFile f(QString(VCL_FIXTURES "/") + v_.toString());
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("missing fixture picture");
        use(f.readAll().toStdString());
    }

private:
    QJsonValue v_;
};

// One step of the comparison: the named control's published property is given this value while the
// control is out of view.
struct LateCase {
    std::string control;
    std::string property;
    QJsonValue value;
};

// GoogleTest finds this by its name and parameter type when it prints a case. The value is wrapped
// in an array because a JSON document holds an array or an object at its top, so a case reads
// "Label1.Left = [30]".
void PrintTo(const LateCase &c, std::ostream *os)
{
    *os << c.control << "." << c.property << " = " << QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString();
}

// What every control is given: the common properties, each with a value unlike the description's.
const std::vector<std::pair<std::string, QJsonValue>> kCommon = {
    {"Left", 30},
    {"Top", 60},
    {"Width", 77},
    {"Height", 33},
    {"Visible", false},
    {"Enabled", false},
    {"Caption", "П&оздно && поздно"},
    {"Font", QJsonObject{{"Name", "Monotype Corsiva"}, {"Height", 17}, {"Italic", true}, {"Red", true}}},
    {"Color", "clWhite"},
    {"TabOrder", 9},
    {"BiDiMode", "bdRightToLeft"},
};
// Every control here gets every common property, so the class of each must publish all of them;
// Set fails the test on one that is not found.
const char *const kControls[] = {"Label1",       "Bevel1",       "Image1", "ComboBox1", "StaticText1", "StaticText2",
                                 "RadioButton1", "RadioButton2", "Edit1",  "Button1",   "Button2",     "CheckListBox1"};

// What each kind adds, and a few values that matter most at the edges.
const std::vector<LateCase> kOwn = {
    {"Label1", "AutoSize", false},
    {"Label1", "Caption", "Длинная подпись, шире прежней"},
    {"StaticText1", "AutoSize", true},
    {"StaticText2", "AutoSize", false},
    {"StaticText2", "Caption", "&Мнемоника"},
    {"StaticText2", "ShowAccelChar", false},
    {"StaticText1", "Alignment", "taCenter"},
    {"StaticText1", "Alignment", "taRightJustify"},
    {"Edit1", "Text", "набрано заранее"},
    {"Edit1", "Text", "первая строка\r\nвторая"},
    {"RadioButton1", "Checked", true}, // the other one of the group, checked in the description, is no longer
    {"RadioButton2", "Checked", false},
    {"ComboBox1", "Items", QJsonArray{"один", "два", "три"}},
    {"ComboBox1", "Text", "свой текст"},
    {"ComboBox1", "ItemIndex", 2},
    {"ComboBox1", "AutoComplete", false},
    {"ComboBox1", "ItemHeight", 20},
    {"ComboBox1", "DropDownCount", 3},
    {"ComboBox1", "Style", "csDropDown"},
    {"CheckListBox1", "Items", QJsonArray{"а", "б"}},
    {"CheckListBox1", "ItemHeight", 18},
    {"CheckListBox1", "Border", true},
    {"Bevel1", "Shape", "bsBox"},
    {"Bevel1", "Style", "bsRaised"},
    {"Image1", "Picture", "../../../resources/pictures/correct.jpg"},
    {"Image1", "Visible", true},
    {"Button2", "Visible", true},
};

// Crosses the controls with the common properties and then adds the special cases: 12 controls by
// 11 properties make 132, and 27 of their own bring the table to 159.
std::vector<LateCase> AllCases()
{
    std::vector<LateCase> cases;
    for (const char *control : kControls)
        for (const auto &[property, value] : kCommon)
            cases.push_back({control, property, value});
    cases.insert(cases.end(), kOwn.begin(), kOwn.end());
    return cases;
}

// Gives null both when no component has the name and when the one that has it is not a control.
TControl *ControlNamed(TForm &form, const std::string &name)
{
    for (TComponent *c : form.Components())
        if (c->Name().ToUtf8() == name)
            return dynamic_cast<TControl *>(c);
    return nullptr;
}

// The first cast that succeeds decides, so a class derived from another one listed here would have
// to be asked about before its base. A new kind of control needs a line here, or the tests that
// use it throw.
const TClassInfo &ClassOf(const TControl *c)
{
    if (dynamic_cast<const TLabel *>(c)) return TLabel::Published;
    if (dynamic_cast<const TStaticText *>(c)) return TStaticText::Published;
    if (dynamic_cast<const TEdit *>(c)) return TEdit::Published;
    if (dynamic_cast<const TButton *>(c)) return TButton::Published;
    if (dynamic_cast<const TRadioButton *>(c)) return TRadioButton::Published;
    if (dynamic_cast<const TComboBox *>(c)) return TComboBox::Published;
    if (dynamic_cast<const TCheckListBox *>(c)) return TCheckListBox::Published;
    if (dynamic_cast<const TBevel *>(c)) return TBevel::Published;
    if (dynamic_cast<const TImage *>(c)) return TImage::Published;
    throw std::runtime_error("a control of a kind the test does not know");
}

void Set(TControl *c, const LateCase &k)
{
    const TClassInfo::Setter *set = ClassOf(c).FindProperty(k.property);
    // A failed assertion leaves this function only: the caller goes on with the property unset.
    ASSERT_NE(set, nullptr) << k.property;
    (*set)(*c, TestValue(k.value));
}

// The pixels only: the padding at the end of each line holds nothing.
std::string Hash(const QImage &image)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The bytes of a row that hold pixels, rounded up to whole ones: 77 pixels of 24 bits fill 231
    // bytes of a row padded to 232, and 77 pixels of 1 bit need 10. Hashing the padding too could
    // make equal pictures differ.
    const qsizetype used = (static_cast<qsizetype>(image.width()) * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), used));
    return hash.result().toHex().toStdString();
}

// Everything the window's widgets show of its controls, one line a control.
std::vector<std::string> Shown(TForm &form)
{
    std::vector<std::string> lines;
    QWidget *window = form.Widget();
    // Filled for all controls before any line is written, because a line may name a control that
    // comes later in the list as the next one Tab goes to.
    std::map<QWidget *, std::string> names;
    for (TComponent *c : form.Components())
        if (auto *control = dynamic_cast<TControl *>(c))
            names[control->Widget()] = c->Name().ToUtf8();
    for (TComponent *c : form.Components()) {
        auto *control = dynamic_cast<TControl *>(c);
        if (!control)
            continue;
        QWidget *w = control->Widget();
        const QPalette p = w->palette();
        // Visibility is asked relative to the window, so a control's own state shows even if the
        // window is hidden. The last number is the widget's place among the window's children,
        // which is their stacking order; a widget made late must be slipped into the same place as
        // one made at load.
        std::string line = names[w] + ": " + std::to_string(control->Width()) + "x" + std::to_string(control->Height()) + " geometry " +
                           std::to_string(w->x()) + "," + std::to_string(w->y()) + " " + std::to_string(w->width()) + "x" +
                           std::to_string(w->height()) + " shown " + std::to_string(w->isVisibleTo(window)) + " enabled " +
                           std::to_string(w->isEnabled()) + " font " + w->font().toString().toStdString() + " colours " +
                           p.color(QPalette::Window).name().toStdString() + p.color(QPalette::WindowText).name().toStdString() +
                           p.color(QPalette::Text).name().toStdString() + p.color(QPalette::Button).name().toStdString() +
                           " fill " + std::to_string(w->autoFillBackground()) + " direction " + std::to_string(w->layoutDirection()) +
                           " name «" + w->accessibleName().toStdString() + "» focus " + std::to_string(w->focusPolicy()) +
                           " stacked " + std::to_string(window->children().indexOf(w));
        if (w->focusPolicy() & Qt::TabFocus) { // where Tab goes from here
            QWidget *next = w->nextInFocusChain();
            // The focus chain is a ring that passes through the window, so the walk ends. It skips
            // widgets that belong to no control, such as the line edit inside a combo box, and
            // controls that Tab does not stop at. Looking with count first keeps such widgets from
            // being added to the map.
            while (next != window && !(names.count(next) && (next->focusPolicy() & Qt::TabFocus)))
                next = next->nextInFocusChain();
            line += " then " + (next == window ? std::string("window") : names[next]);
        }
        if (auto *l = qobject_cast<QLabel *>(w))
            line += " label «" + l->text().toStdString() + "» format " + std::to_string(l->textFormat()) + " align " +
                    std::to_string(int(l->alignment())) + " wrap " + std::to_string(l->wordWrap());
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            line += " button «" + b->text().toStdString() + "» checked " + std::to_string(b->isChecked());
        if (auto *e = qobject_cast<QLineEdit *>(w))
            line += " edit «" + e->text().toStdString() + "» at " + std::to_string(e->cursorPosition());
        if (auto *cb = qobject_cast<QComboBox *>(w)) {
            // This relies on the combo box being editable whatever its Style, as lineEdit gives
            // null for one that is not.
            line += " combo " + std::to_string(cb->currentIndex()) + " «" + cb->lineEdit()->text().toStdString() + "» at " +
                    std::to_string(cb->lineEdit()->cursorPosition()) + " visible items " + std::to_string(cb->maxVisibleItems());
            // The height comes from the size hint stored with each item; an item without one shows
            // as -1, so a height that was not carried over to the new widget is seen.
            for (int i = 0; i < cb->count(); ++i)
                line += " [" + cb->itemText(i).toStdString() + " " + std::to_string(cb->itemData(i, Qt::SizeHintRole).toSize().height()) + "]";
        }
        if (auto *list = qobject_cast<QListWidget *>(w)) {
            line += " list frame " + std::to_string(list->frameShape());
            for (int i = 0; i < list->count(); ++i)
                line += " [" + list->item(i)->text().toStdString() + " " + std::to_string(list->item(i)->checkState()) + " " +
                        std::to_string(list->item(i)->sizeHint().height()) + "]";
        }
        // The picture is asked of the control, not of its widget, so its own size and pixels are
        // compared apart from how they are painted.
        if (auto *image = dynamic_cast<TImage *>(control))
            line += " picture " + std::to_string(image->PictureWidth()) + "x" + std::to_string(image->PictureHeight()) + " " +
                    Hash(image->Picture());
        // Grabbing renders the widget whether or not it is on screen, so hidden controls are
        // compared by their pixels too.
        line += " pixels " + Hash(w->grab().toImage());
        lines.push_back(line);
    }
    return lines;
}

// The two ways a control can be out of view: its window has not been shown yet, or the window is
// shown but too low to reach it.
enum class Unseen { WindowHidden, OutsideTheClientArea };

class LateWidgets : public ::testing::TestWithParam<std::tuple<Unseen, LateCase>> {};

// Readied, the late window's controls have had their fonts loaded ahead, as after the pupil's
// first key (TForm::PrepareOnFirstInput).
void CompareWithMadeAlong(Unseen unseen, const LateCase &c, bool readied)
{
    // The same steps twice: once with every widget made as the window loaded (as they all were
    // before), once with each made when it comes into view.
    std::unique_ptr<TTestForm> along = LoadedWithFirstRowFree(), late = LoadedWithFirstRowFree();
    // Must come before the property is set, so that on this window the setter acts on a widget
    // that exists, while on the other it can only change the stored state.
    along->MakeAllWidgets();
    const int height = along->Height();
    if (unseen == Unseen::OutsideTheClientArea)
        for (TForm *form : {along.get(), late.get()}) {
            // The height is cut before the window is shown; the other way round, the controls
            // would come into view at once and the late window would make their widgets.
            form->SetHeight(1);
            form->Show();
        }
    // Outside the client area, what Tab can reach is made all the same (see below).
    const std::set<std::string> reachable = {"Edit1", "Button1", "ComboBox1", "RadioButton2"};
    // Checks the premise of the comparison: had the widgets been made already, both windows would
    // go the same way and agreement would prove nothing. In a window not yet shown, even the
    // controls Tab can reach must have none.
    for (TComponent *component : late->Components())
        if (auto *control = dynamic_cast<TControl *>(component); control && !(unseen == Unseen::OutsideTheClientArea && reachable.count(control->Name().ToUtf8()))) {
            ASSERT_FALSE(control->HasWidget()) << control->Name().ToUtf8() << " was made before it could be seen";
        }
    for (TForm *form : {along.get(), late.get()}) {
        Set(ControlNamed(*form, c.control), c);
        // Readying comes after the property is set, so what it prepares is for the values the
        // control will be shown with, and only the late window gets it.
        if (readied && form == late.get())
            for (TComponent *component : late->Components())
                if (auto *control = dynamic_cast<TControl *>(component); control && !control->HasWidget()) {
                    control->PrepareToShow();
                    EXPECT_FALSE(control->HasWidget()) << control->Name().ToUtf8() << " was made by readying it";
                }
        // Brings the controls into view by undoing what hid them: the old height for a window
        // already shown, the first Show for the other.
        if (unseen == Unseen::OutsideTheClientArea)
            form->SetHeight(height);
        else
            form->Show();
    }
    TControl *control = ControlNamed(*late, c.control);
    // The case may itself have moved or resized the control, so it is asked only now whether it
    // lies within the window. Visible is not looked at: a hidden control within these bounds is
    // expected to have its widget as well.
    if (control->Left() < along->Width() && control->Top() < along->Height() && control->Width() > 0 && control->Height() > 0) {
        EXPECT_TRUE(control->HasWidget()) << "it came into view but was not made";
    }
    // Each window is looked at while it is the active one, the focus drawn alike.
    auto shown = [](TForm &form) {
        // The events are processed before the look is taken, so that activation, focus and pending
        // layout have reached the widgets. The windows take turns, since only one can be active.
        form.Widget()->activateWindow();
        QApplication::processEvents();
        return Shown(form);
    };
    const std::vector<std::string> shownLate = shown(*late), shownAlong = shown(*along);
    // Stops here if the counts differ, as the loop below uses one index for both lists.
    ASSERT_EQ(shownLate.size(), shownAlong.size());
    for (size_t i = 0; i < shownLate.size(); ++i)
        EXPECT_EQ(shownLate[i], shownAlong[i]) << (readied ? "readied ahead" : "");
}

TEST_P(LateWidgets, AControlMadeLateHasWhatItWasGivenMeanwhile)
{
    const auto &[unseen, c] = GetParam();
    CompareWithMadeAlong(unseen, c, false);
}

// Each of the 159 cases runs in both ways of being unseen, which makes 318 tests.
INSTANTIATE_TEST_SUITE_P(Properties, LateWidgets,
                         ::testing::Combine(::testing::Values(Unseen::WindowHidden, Unseen::OutsideTheClientArea),
                                            ::testing::ValuesIn(AllCases())));

TEST(LateWidgets, AControlReadiedAheadShowsAsOneMadeAlong)
{
    // Readying changes nothing a control holds nor makes its widget: over the whole table at once.
    for (Unseen unseen : {Unseen::WindowHidden, Unseen::OutsideTheClientArea})
        for (const LateCase &c : AllCases()) {
            SCOPED_TRACE(::testing::PrintToString(c));
            CompareWithMadeAlong(unseen, c, true);
            // A failed assertion in the comparison returns from that function alone, so the loop
            // has to ask. It stops at the first failing case, which the trace names.
            if (::testing::Test::HasFailure())
                return;
        }
}

TEST(LateWidgets, TheTableSetsEveryPublishedPropertyOfEveryKind)
{
    std::unique_ptr<TTestForm> form = LoadedWithFirstRowFree();
    const std::vector<LateCase> cases = AllCases();
    for (const char *name : kControls) {
        TControl *control = ControlNamed(*form, name);
        ASSERT_NE(control, nullptr) << name;
        for (const std::string &property : ClassOf(control).PropertyNames()) {
            // Coverage is counted by class, not by control: AutoSize set on StaticText1 counts for
            // StaticText2 too. The class must match as well as the property, since a Style case
            // for the combo box says nothing about the bevel's Style.
            const bool inTable = std::any_of(cases.begin(), cases.end(), [&](const LateCase &c) {
                return c.property == property && ClassOf(ControlNamed(*form, c.control)).Name() == ClassOf(control).Name();
            });
            // A property newly published by one of these classes fails here until the table has a
            // case for it.
            EXPECT_TRUE(inTable) << ClassOf(control).Name() << "." << property << " is set late by no case";
        }
    }
}

TEST(LateWidgets, AssistiveTechnologyAndFocusFindEveryControlTheyCanReach)
{
    std::unique_ptr<TTestForm> form = LoadedWithFirstRowFree();
    form->SetHeight(1);
    form->Show();
    // Tab could reach these though they lie outside the client area: the focus chain has them.
    for (TControl *c : std::initializer_list<TControl *>{form->Edit1, form->Button1, form->ComboBox1, form->RadioButton2})
        EXPECT_TRUE(c->HasWidget()) << c->Name().ToUtf8();
    // Unchecked, disabled or hidden, Tab passes them by.
    for (TControl *c : std::initializer_list<TControl *>{form->RadioButton1, form->CheckListBox1, form->Button2, form->Label1})
        EXPECT_FALSE(c->HasWidget()) << c->Name().ToUtf8();
    // Enabling puts the list within Tab's reach, so the setter itself must make the widget: no
    // event is processed and the window does not change before the check.
    form->CheckListBox1->SetEnabled(true);
    EXPECT_TRUE(form->CheckListBox1->HasWidget());
    // A screen reader reads the whole window, what the pupil cannot see yet included.
    QAccessible::setActive(true);
    // Checked straight after the switch, with no events processed between, so turning
    // accessibility on must itself make the remaining widgets, those of hidden and disabled
    // controls among them.
    for (TComponent *c : form->Components())
        if (auto *control = dynamic_cast<TControl *>(c)) {
            EXPECT_TRUE(control->HasWidget()) << control->Name().ToUtf8();
        }
    // The switch holds for the whole process. Left on, it would have widgets made early in later
    // tests, which expect controls out of view to have none.
    QAccessible::setActive(false);
}

} // namespace
