// What a component class shows to the window-description reader, declared in a table beside the
// class: its class name, how to make one, its published properties (name -> typed setter) and its
// events. A table with a factory registers the class by its name; the reader looks classes up
// here and knows no kind of its own.
//
//   const TClassInfo TComboBox::Published = TPublish<TComboBox>("TComboBox", &TControl::Published)
//       .Property("ItemIndex", &TComboBox::SetItemIndex)
//       .Property("Style", &TComboBox::SetStyle, {{"csDropDown", TComboBoxStyle::csDropDown}})
//       .Event("OnChange", &TComboBox::OnChange);
//
// The setter's parameter type says how the description's value is read: bool, int, TColor (a
// name of ColorNames, Classes.h), AnsiString, a list of AnsiString, TFont (an object of font
// fields over the current font), or an enumeration with the names it takes.
#pragma once

#include "Classes.h"

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TControl;
template <class C>
class TPublish;

// A property's value as the description gives it. Each reading refuses a value of the wrong kind,
// with the reader's message naming the description, the component and the property.
class TPropertyValue {
public:
    virtual ~TPropertyValue() = default;
    virtual bool Boolean() const = 0;
    virtual int Integer() const = 0;
    virtual TColor Color() const = 0;
    virtual AnsiString Text() const = 0;
    virtual std::vector<AnsiString> TextList() const = 0;
    virtual TFont Font(const TFont &base) const = 0;
    // The position of the value in `names`.
    virtual size_t Choice(const std::vector<std::string> &names) const = 0;
    // The value names a picture file beside the description; `use` gets its bytes, and what it
    // throws is reported as a broken picture.
    virtual void Picture(const std::function<void(const std::string &data)> &use) const = 0;
};

class TClassInfo {
public:
    using Factory = std::function<TComponent *(TControl *form)>;
    using Setter = std::function<void(TComponent &component, const TPropertyValue &value)>;
    using Slot = std::function<TNotifyEvent &(TComponent &component)>;

    TClassInfo(std::string name, const TClassInfo *base, Factory factory, std::map<std::string, Setter> properties,
               std::map<std::string, Slot> events);
    template <class C>
    TClassInfo(const TPublish<C> &table);
    TClassInfo(const TClassInfo &) = delete;
    TClassInfo &operator=(const TClassInfo &) = delete;

    // The registered class of this name, or nullptr.
    static const TClassInfo *Find(const std::string &className);

    const std::string &Name() const { return name_; }
    // The class this one derives its properties and events from, or nullptr.
    const TClassInfo *Base() const { return base_; }
    // A new component owned by the form and placed on it; nullptr for a class that is not made alone.
    TComponent *Create(TControl *form) const { return factory_ ? factory_(form) : nullptr; }
    // Looked up in this class, then in the classes it derives from; nullptr when none has it.
    const Setter *FindProperty(const std::string &name) const;
    const Slot *FindEvent(const std::string &name) const;
    // Everything the class publishes, its bases' included, in name order.
    std::vector<std::string> PropertyNames() const;
    std::vector<std::string> EventNames() const;

private:
    template <class T>
    std::vector<std::string> NamesIn(const std::map<std::string, T> TClassInfo::*table) const;

    std::string name_;
    const TClassInfo *base_;
    Factory factory_;
    std::map<std::string, Setter> properties_;
    std::map<std::string, Slot> events_;
};

// Builds the table of class C; see the top of this file.
template <class C>
class TPublish {
public:
    TPublish(std::string name, const TClassInfo *base) : name_(std::move(name)), base_(base)
    {
        if constexpr (std::is_constructible_v<C, TComponent *, TControl *>)
            factory_ = [](TControl *form) -> TComponent * { return new C(form, form); };
        else if constexpr (std::is_constructible_v<C, TComponent *>)
            factory_ = [](TControl *form) -> TComponent * { return new C(form); };
    }

    template <class B, class A>
    TPublish &Property(const std::string &name, void (B::*set)(A))
    {
        static_assert(std::is_base_of_v<B, C>);
        properties_[name] = [set](TComponent &component, const TPropertyValue &value) {
            B &object = static_cast<C &>(component);
            (object.*set)(Read<std::remove_cvref_t<A>>(object, value));
        };
        return *this;
    }

    template <class B, class E>
    TPublish &Property(const std::string &name, void (B::*set)(E), std::vector<std::pair<std::string, E>> choices)
    {
        static_assert(std::is_base_of_v<B, C> && std::is_enum_v<E>);
        std::vector<std::string> names;
        std::vector<E> values;
        for (auto &[choiceName, choice] : choices) {
            names.push_back(choiceName);
            values.push_back(choice);
        }
        properties_[name] = [set, names, values](TComponent &component, const TPropertyValue &value) {
            B &object = static_cast<C &>(component);
            (object.*set)(values[value.Choice(names)]);
        };
        return *this;
    }

    template <class B>
    TPublish &Picture(const std::string &name, void (B::*load)(const std::string &data))
    {
        static_assert(std::is_base_of_v<B, C>);
        properties_[name] = [load](TComponent &component, const TPropertyValue &value) {
            B &object = static_cast<C &>(component);
            value.Picture([&object, load](const std::string &data) { (object.*load)(data); });
        };
        return *this;
    }

    template <class B>
    TPublish &Event(const std::string &name, TNotifyEvent B::*slot)
    {
        static_assert(std::is_base_of_v<B, C>);
        events_[name] = [slot](TComponent &component) -> TNotifyEvent & {
            B &object = static_cast<C &>(component);
            return object.*slot;
        };
        return *this;
    }

private:
    friend class TClassInfo;

    template <class T, class B>
    static T Read(const B &object, const TPropertyValue &value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return value.Boolean();
        else if constexpr (std::is_same_v<T, int>)
            return value.Integer();
        else if constexpr (std::is_same_v<T, TColor>)
            return value.Color();
        else if constexpr (std::is_same_v<T, AnsiString>)
            return value.Text();
        else if constexpr (std::is_same_v<T, std::vector<AnsiString>>)
            return value.TextList();
        else if constexpr (std::is_same_v<T, TFont>)
            return value.Font(object.Font());
        else
            static_assert(sizeof(T) == 0, "no reading of the description for this property type");
    }

    std::string name_;
    const TClassInfo *base_;
    TClassInfo::Factory factory_;
    std::map<std::string, TClassInfo::Setter> properties_;
    std::map<std::string, TClassInfo::Slot> events_;
};

template <class C>
TClassInfo::TClassInfo(const TPublish<C> &table)
    : TClassInfo(table.name_, table.base_, table.factory_, table.properties_, table.events_)
{
}
