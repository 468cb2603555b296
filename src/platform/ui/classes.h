// The component model's foundation: objects with a class name, components with an owner
// and a name, weak references that clear themselves when a component is destroyed, and the
// event signatures every control uses.
//
// Ownership works as on the platform: a component created with an owner is destroyed by
// that owner (in reverse order of creation); destroying a component first removes it from
// its owner. Everything here is user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"

namespace ui {

class TComponent;

// Base of every model object. `ClassName` is the platform class name ("TSpeedButton"); code
// that must test for an exact class (not a descendant) compares it.
class TObject {
  public:
    virtual ~TObject() = default;
    virtual std::string ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Raised for misuse of a component that the user or the caller can trigger (focusing a
// hidden control, an index out of range).
class EInvalidOperation : public sys::Exception {
  public:
    using sys::Exception::Exception;
};

// A component: owner, name, owned components in creation order, Tag.
class TComponent : public TObject {
  public:
    // The new component is owned by `AOwner` (may be null: the caller owns it then).
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    intptr_t Tag = 0;

    // Owned components in ownership (creation) order.
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int i) const { return components_.at(static_cast<size_t>(i)); }
    // The owned component of that name (case-insensitive), searched among direct children
    // only; null when there is none.
    TComponent* FindComponent(const std::string& name) const;

    // True while the destructor runs: notifications and events are suppressed then.
    bool Destroying() const { return destroying_; }

    // Transfers an owned component to another owner (or to none).
    void RemoveComponent(TComponent* c);
    void InsertComponent(TComponent* c);

    // The liveness token used by `TRef`.
    std::weak_ptr<TComponent*> Token() const { return token_; }

  protected:
    // Called by the destructor before anything is torn down; derived classes release
    // outside links here (their own destructors then run on a quiet object).
    void BeginDestroy();

  private:
    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::shared_ptr<TComponent*> token_;
    bool destroying_ = false;
};

// A non-owning reference that reads as null once the component is destroyed; used for
// every link between components (popup menu of a control, focus control of a label, data
// source of a grid, active control of a form).
template <class T>
class TRef {
  public:
    TRef() = default;
    TRef(T* p) { Reset(p); }
    TRef& operator=(T* p) {
        Reset(p);
        return *this;
    }
    void Reset(T* p) {
        ptr_ = p;
        token_ = p ? static_cast<const TComponent*>(p)->Token() : std::weak_ptr<TComponent*>();
    }
    T* get() const { return (ptr_ && !token_.expired()) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const T* p) const { return get() == p; }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<TComponent*> token_;
};

// Binds a member function as an event handler: `btnSair->OnClick = Bind(this,
// &TF_X::btnSairClick)`.
template <class C, class R, class... A>
std::function<R(A...)> Bind(C* obj, R (C::*fn)(A...)) {
    return [obj, fn](A... a) -> R { return (obj->*fn)(std::forward<A>(a)...); };
}

// Case-insensitive comparison of ASCII names (component and field names).
bool SameText(const std::string& a, const std::string& b);

}  // namespace ui
