#pragma once
// The root object and the component base: owner, owned components (destroyed by the owner,
// last created first), the end-of-loading notification and the designing flag.
#include <functional>
#include <string>
#include <vector>

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

class TComponent : public TObject {
public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

  // True while the component is being edited in a form designer. There is no designer in this
  // program, so it stays false; components that behave differently there test it all the same.
  bool Designing() const { return designing_; }
  // True from construction until the end-of-loading notification.
  bool Loading() const { return loading_; }

  // The end-of-loading notification: called once the owner has assigned every stored property.
  virtual void Loaded();
  // The owner form's DPI changed from `oldDpi` to `newDpi` (at the end of its description, and
  // when its window moves to a monitor of another scale): components with sizes follow.
  virtual void ChangeScale(unsigned newDpi, unsigned oldDpi);

  // Destroys the owned components, last created first.
  void DestroyComponents();

protected:
  void SetDesigning(bool value) { designing_ = value; }

private:
  void InsertComponent(TComponent* component) { components_.push_back(component); }
  void RemoveComponent(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  bool designing_ = false;
  bool loading_ = true;
};
