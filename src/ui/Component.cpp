/*
 * Keeps an owner's list and its components' back pointers in step, so either the owner or the
 * component may be destroyed first.
 */
#include "ui/Component.h"
#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Loaded() { loading_ = false; }

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // Cleared before the delete, so the component's destructor does not look for itself in this
    // list.
    last->owner_ = nullptr;
    delete last;
  }
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
}

void TComponent::ChangeScale(unsigned, unsigned) {}
