#pragma once
// A minimal component: an owner destroys the components it owns, in reverse
// order of their creation, with delete: an owned component is created with
// new. A component destroyed before its owner leaves the owner's list.
// TNotifyEvent is an event handler that receives the component that fired it.

#include <functional>
#include <vector>

class TComponent;

using TNotifyEvent = std::function<void(TComponent* Sender)>;

class TComponent {
public:
    explicit TComponent(TComponent* AOwner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return FOwner; }
    std::size_t ComponentCount() const noexcept { return FComponents.size(); }

private:
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
};
