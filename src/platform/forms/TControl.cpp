/*
 * Links controls into a parent tree and answers from it: Form() climbs to the root, Showing()
 * checks the whole chain, and focus requests go to the form found there. Parents and children hold
 * plain pointers, so the destructor unlinks both sides.
 */
#include "platform/forms/TControl.h"

#include <algorithm>

#include "platform/forms/TForm.h"

namespace morva::forms {

TControl::TControl(Kind k, TControl* parent, std::string n) : kind(k), name(std::move(n)), parent_(parent) {
  if (parent_) parent_->children_.push_back(this);
}

TControl::~TControl() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Children may outlive their parent and must not reach it through a dangling pointer.
  for (TControl* child : children_) child->parent_ = nullptr;
  // A form skips this: its TForm part is already destroyed when this base destructor runs.
  if (TForm* f = kind == Kind::Form ? nullptr : FormOrNull()) f->Forget(this);
}

TForm* TControl::FormOrNull() {
  TControl* c = this;
  while (c->parent_) c = c->parent_;
  return c->kind == Kind::Form ? static_cast<TForm*>(c) : nullptr;
}

TForm* TControl::Form() { return FormOrNull(); }

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_) {
    if (!c->visible || !c->enabled) return false;
  }
  return true;
}

bool TControl::Focused() {
  TForm* f = Form();
  return f && f->ActiveControl() == this;
}

bool TControl::SetFocus() {
  TForm* f = Form();
  return f && f->FocusControl(this);
}

void TControl::DefaultKeyDown(int&, Shift) {}
void TControl::DefaultKeyPress(char32_t&) {}
void TControl::DoEnter() {
  if (OnEnter) OnEnter(*this);
}
void TControl::DoExit() {
  if (OnExit) OnExit(*this);
}
void TControl::Click() {
  if (Showing() && OnClick) OnClick(*this);
}

}  // namespace morva::forms
