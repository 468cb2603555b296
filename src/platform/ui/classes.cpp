/*
 * Keeps both ends of each owner link in step: insertion and removal change the owner's list
 * together with the component's back pointer, and destruction expires the liveness token before it
 * deletes what the component owns.
 */
#include "platform/ui/classes.h"

#include <algorithm>
#include <cctype>

#include "platform/base/text.h"

namespace ui {

bool SameText(const std::string& a, const std::string& b) {
    return sys::SameText(a, b);
}

TComponent::TComponent(TComponent* AOwner) : token_(std::make_shared<TComponent*>(this)) {
    if (AOwner) AOwner->InsertComponent(this);
}

void TComponent::BeginDestroy() {
    if (destroying_) return;
    destroying_ = true;
    // References to this component read as null from now on.
    token_.reset();
}

TComponent::~TComponent() {
    BeginDestroy();
    // Owned components go in reverse order of creation; each one removes itself.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        // With the entry popped and the back pointer cleared, the child's destructor does not call
        // RemoveComponent on this list.
        c->owner_ = nullptr;
        delete c;
    }
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) components_.erase(it);
    if (c->owner_ == this) c->owner_ = nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
    // Leaving the old owner first keeps two owners from both deleting c.
    if (c->owner_) c->owner_->RemoveComponent(c);
    c->owner_ = this;
    components_.push_back(c);
}

}  // namespace ui
