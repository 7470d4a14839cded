// Builds a component tree from its window description (JSON).
//
// { "class": "TForm1", "name": "Form1", "properties": { ... },
//   "components": [ { "class": "TLabel", "name": "Label4", "properties": { ... }, "events": { "OnClick": "Handler" } } ] }
//
// Components are created in the order given; a picture names a JPEG file beside the description.
// The reader knows no kind of component, forms included: it looks each class up by name among the
// tables the classes publish (Published.h), sets each property through its class's table, and
// binds what it made to the members and handlers its caller declares.
#pragma once

#include "Classes.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TClassInfo;
class TControl;

// What the description's root publishes to the reader: its component members and its event
// handlers, by the names the description uses.
class TMemberTable {
public:
    template <class T>
    void Component(const std::string &name, T *&member)
    {
        member = nullptr;
        components_[name] = [&member](TComponent *c) {
            T *typed = dynamic_cast<T *>(c);
            if (typed)
                member = typed;
            return typed != nullptr;
        };
    }

    template <class F>
    void Handler(const std::string &name, F *form, void (F::*method)(TObject *))
    {
        handlers_[name] = [form, method](TObject *sender) { (form->*method)(sender); };
    }

    const std::map<std::string, std::function<bool(TComponent *)>> &Components() const { return components_; }
    const std::map<std::string, TNotifyEvent> &Handlers() const { return handlers_; }

private:
    std::map<std::string, std::function<bool(TComponent *)>> components_;
    std::map<std::string, TNotifyEvent> handlers_;
};

// Loads the description at `path` into `rootComponent`, the component it is written for (a
// description of another class than `rootClassName` is refused): the root gets its own properties
// through `rootClass`, and owns and holds every component the description creates.
// Throws Exception naming the description and what is wrong: an unknown class, property,
// value, component or handler, a member the description lacks, or a broken picture.
void LoadFormDescription(TControl &rootComponent, const TClassInfo &rootClass, const std::string &rootClassName,
                         TMemberTable &members, const std::string &path);

// Every font the description names (the root's, then its components' in order), each once, read
// as loading it reads them: for doing their first-time work before any form loads.
std::vector<TFont> DescriptionFonts(const std::string &path);
