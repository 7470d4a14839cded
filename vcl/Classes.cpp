/*
 * Finds colours and character sets in their tables and keeps the tree of owned components. A
 * component enters its owner's list when constructed and leaves it when destroyed, so it may go
 * before its owner or with it.
 */
#include "Classes.h"

#include "rtl/System.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace {

template <class Entry, std::size_t N, class Match>
const Entry *FindIn(const Entry (&table)[N], Match match)
{
    auto it = std::find_if(std::begin(table), std::end(table), match);
    return it == std::end(table) ? nullptr : it;
}

} // namespace

const TColorName *FindColorName(std::string_view name)
{
    return FindIn(ColorNames, [name](const TColorName &c) { return c.Name == name; });
}

const TColorName *FindColorName(TColor value)
{
    return FindIn(ColorNames, [value](const TColorName &c) { return c.Value == value; });
}

const TCharsetName *FindCharsetName(std::string_view name)
{
    return FindIn(CharsetNames, [name](const TCharsetName &c) { return c.Name == name; });
}

TComponent::TComponent(TComponent *Owner) : owner_(Owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto &siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents()
{
    // Newest first, as they were created on top of each other.
    while (!components_.empty()) {
        TComponent *child = components_.back();
        components_.pop_back();
        // Already off the list and now without an owner, the child skips the search among siblings
        // in its own destructor.
        child->owner_ = nullptr;
        delete child;
    }
}

bool TComponent::Loading() const
{
    // Asks up the chain of owners, so a button counts as loading while the form that owns it does,
    // and Fire stays silent for both.
    return loading_ || (owner_ && owner_->Loading());
}

void TComponent::Fire(const TNotifyEvent &handler)
{
    if (Loading() || !handler)
        return;
    try {
        handler(this);
    } catch (...) {
        ReportError(std::current_exception());
    }
}
