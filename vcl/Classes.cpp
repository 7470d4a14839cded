#include "Classes.h"

#include "rtl/System.h"

#include <algorithm>
#include <exception>
#include <iterator>

const TColorName *FindColorName(std::string_view name)
{
    auto it = std::find_if(std::begin(ColorNames), std::end(ColorNames), [name](const TColorName &c) { return c.Name == name; });
    return it == std::end(ColorNames) ? nullptr : it;
}

const TColorName *FindColorName(TColor value)
{
    auto it = std::find_if(std::begin(ColorNames), std::end(ColorNames), [value](const TColorName &c) { return c.Value == value; });
    return it == std::end(ColorNames) ? nullptr : it;
}

const TCharsetName *FindCharsetName(std::string_view name)
{
    auto it = std::find_if(std::begin(CharsetNames), std::end(CharsetNames), [name](const TCharsetName &c) { return c.Name == name; });
    return it == std::end(CharsetNames) ? nullptr : it;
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
        child->owner_ = nullptr;
        delete child;
    }
}

bool TComponent::Loading() const
{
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
