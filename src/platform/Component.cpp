#include "platform/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner != nullptr) {
        FOwner->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    // Owned components go last-created first. Each is unhooked before it is
    // destroyed, so its own destructor does not reach back into this list,
    // and one that destroys a sibling leaves the list consistent.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        delete c;
    }
    if (FOwner != nullptr) {
        FOwner->RemoveComponent(this);
    }
}

void TComponent::InsertComponent(TComponent* c) {
    FComponents.push_back(c);
}

void TComponent::RemoveComponent(TComponent* c) {
    const auto it = std::find(FComponents.begin(), FComponents.end(), c);
    if (it != FComponents.end()) {
        FComponents.erase(it);
    }
}
