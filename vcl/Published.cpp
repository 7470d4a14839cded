/*
 * Registers component classes by name and answers lookups of their properties and events.
 * Constructing a table that has a factory enters it in a process-wide map, which Find reads. The
 * other queries climb from a class through its bases.
 */
#include "Published.h"

#include <set>

namespace {

std::map<std::string, const TClassInfo *> &Registry()
{
    // Made on first use, since the tables registering here are static objects of several source
    // files, whose construction order is unspecified.
    static std::map<std::string, const TClassInfo *> classes;
    return classes;
}

} // namespace

TClassInfo::TClassInfo(std::string name, const TClassInfo *base, Factory factory, std::map<std::string, Setter> properties,
                       std::map<std::string, Slot> events)
    : name_(std::move(name)), base_(base), factory_(std::move(factory)), properties_(std::move(properties)),
      events_(std::move(events))
{
    // The map holds a bare pointer, so the table must outlive lookups; a later table of the same
    // name replaces the earlier.
    if (factory_)
        Registry()[name_] = this;
}

const TClassInfo *TClassInfo::Find(const std::string &className)
{
    auto it = Registry().find(className);
    return it == Registry().end() ? nullptr : it->second;
}

const TClassInfo::Setter *TClassInfo::FindProperty(const std::string &name) const
{
    // Nearest class first, so a derived setter hides its base's.
    for (const TClassInfo *c = this; c; c = c->base_)
        if (auto it = c->properties_.find(name); it != c->properties_.end())
            return &it->second;
    return nullptr;
}

const TClassInfo::Slot *TClassInfo::FindEvent(const std::string &name) const
{
    for (const TClassInfo *c = this; c; c = c->base_)
        if (auto it = c->events_.find(name); it != c->events_.end())
            return &it->second;
    return nullptr;
}

template <class T>
std::vector<std::string> TClassInfo::NamesIn(const std::map<std::string, T> TClassInfo::*table) const
{
    // The set sorts the names and merges one published at several levels.
    std::set<std::string> names;
    for (const TClassInfo *c = this; c; c = c->base_)
        for (const auto &entry : c->*table)
            names.insert(entry.first);
    return {names.begin(), names.end()};
}

std::vector<std::string> TClassInfo::PropertyNames() const
{
    return NamesIn(&TClassInfo::properties_);
}

std::vector<std::string> TClassInfo::EventNames() const
{
    return NamesIn(&TClassInfo::events_);
}
