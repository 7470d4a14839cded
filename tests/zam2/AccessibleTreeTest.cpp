// What assistive technology and the keyboard meet once the pupil has registered: the test
// window's accessibility tree and its tab order, as fixture files a person can read.
#include "common/AttemptFixture.h"
#include "common/Golden.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

#include <map>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string StatesText(const QAccessible::State &s)
{
    std::string out;
    const std::pair<bool, const char *> flags[] = {
        {bool(s.invisible), "invisible"}, {bool(s.disabled), "disabled"},   {bool(s.focusable), "focusable"},
        {bool(s.focused), "focused"},     {bool(s.checkable), "checkable"}, {bool(s.checked), "checked"},
        {bool(s.editable), "editable"},   {bool(s.readOnly), "readonly"},   {bool(s.multiLine), "multiline"},
        {bool(s.expandable), "expandable"}, {bool(s.selectable), "selectable"}, {bool(s.offscreen), "offscreen"},
    };
    for (auto [on, name] : flags)
        if (on)
            out += std::string(out.empty() ? "" : ",") + name;
    return out.empty() ? "-" : out;
}

// One line a node: depth, role, name, value, states, and its place in the window.
void Dump(QAccessibleInterface *node, const QPoint &origin, int depth, std::vector<std::string> &lines)
{
    if (!node || depth > 6)
        return;
    const QRect r = node->rect().translated(-origin);
    lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + "role " + std::to_string(node->role()) + " «" +
                    node->text(QAccessible::Name).toStdString() + "» value «" + node->text(QAccessible::Value).toStdString() +
                    "» " + StatesText(node->state()) + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                    std::to_string(r.width()) + "x" + std::to_string(r.height()) + " children " +
                    std::to_string(node->childCount()));
    for (int i = 0; i < node->childCount(); ++i)
        Dump(node->child(i), origin, depth + 1, lines);
}

// The controls that Tab reaches, in the order it reaches them from the first.
std::vector<std::string> TabOrder(TForm *form)
{
    std::vector<std::string> names;
    std::map<QWidget *, std::string> byWidget;
    for (TComponent *c : form->Components())
        if (auto *control = dynamic_cast<TControl *>(c))
            byWidget[control->Widget()] = control->Name().ToUtf8();
    QWidget *w = form->Widget();
    for (int steps = 0; steps < 500; ++steps) {
        w = w->nextInFocusChain();
        if (w == form->Widget())
            break;
        QWidget *owner = w;
        while (owner && !byWidget.count(owner))
            owner = owner->parentWidget();
        if (owner && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(form->Widget()) &&
            (names.empty() || names.back() != byWidget[owner]))
            names.push_back(byWidget[owner]);
    }
    return names;
}

} // namespace

TEST_F(AttemptFixture, TheRegisteredTestWindowShowsAssistiveTechnologyWhatItDid)
{
    Form1->Show(); // as the message loop shows the main window
    Register();
    QApplication::processEvents();
    std::vector<std::string> lines;
    const QPoint origin = Form1->Widget()->mapToGlobal(QPoint(0, 0));
    Dump(QAccessible::queryAccessibleInterface(Form1->Widget()), origin, 0, lines);
    lines.push_back("tab order:");
    for (const std::string &name : TabOrder(Form1))
        lines.push_back("  " + name);
    ASSERT_EQ(::chdir(savedCwd.c_str()), 0); // a difference is written beside the test, not into the attempt's folder
    ExpectLinesAsInFixture(lines, ZAM2_FIXTURES "/TForm1.accessible.txt");
}

TEST_F(AttemptFixture, TheRegistrationWindowShowsAssistiveTechnologyWhatItDid)
{
    std::vector<std::string> lines;
    const QPoint origin = Form2->Widget()->mapToGlobal(QPoint(0, 0));
    Dump(QAccessible::queryAccessibleInterface(Form2->Widget()), origin, 0, lines);
    lines.push_back("tab order:");
    for (const std::string &name : TabOrder(Form2))
        lines.push_back("  " + name);
    ASSERT_EQ(::chdir(savedCwd.c_str()), 0);
    ExpectLinesAsInFixture(lines, ZAM2_FIXTURES "/TForm2.accessible.txt");
}
