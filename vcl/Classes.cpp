#include "Classes.h"

#include "rtl/System.h"

#include <algorithm>
#include <exception>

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
