#pragma once
// The property framework: how the property editor shows and edits the
// composition, its segments and its overlay without knowing their classes.
//
// An EditableObject hands out one map from caption to Property. A Property
// is a descriptor, not a value holder: it knows which objects carry it, how
// to read and write its value on any of them, its help text, its children and
// which control edits it. The editor shows a list of objects at once; a
// control shows a value only when all of them agree, and an edit is applied
// to every one of them, through the interfaces' setters, so that each edit is
// one undo step per object.
//
// The controls here are the model side of the editor's widgets: the editor
// (a platform library) builds its widgets around them and drives them
// through PropertyControl and its three kinds. Nothing here knows a window.
// Everything runs on the main thread.

#include <cstdint>
#include <list>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "connect/affine.h"
#include "connect/enums.h"
#include "connect/pixel_ratio.h"
#include "connect/span.h"
#include "segm/tracking_params.h"
#include "sv/model/action_queue.h"

class EditableObject;
class Property;
class PropertyControl;

// The objects the editor shows together, in the order it passes them.
using ObjectList = std::list<EditableObject*>;
// Rows in ascending byte order of their captions (upper case first).
using PropertyMap = std::map<std::string, Property*>;

enum ControlState {
    StateEditable = 0, // shown and editable
    StateReadOnly = 1, // shown, not editable
    StateDisabled = 2, // shown greyed, not editable
};

// The message of every rejected text.
inline constexpr const char* invalid_property_value = "Invalid property value";
[[noreturn]] void ThrowInvalidPropertyValue();

// The overlay's kind: true for a still image, false for a sequence.
class Still {
public:
    constexpr Still() = default;
    constexpr explicit Still(bool still) : value_(still) {}
    constexpr operator bool() const { return value_; }
    friend constexpr bool operator==(Still, Still) = default;

private:
    bool value_ = false;
};

// One entry of an enumerated property's table.
template <class T>
struct EnumEntry {
    const char* name;
    T value;
};

// The table of each enumerated type, defined beside the properties that use
// it. Count is the number of entries; OtherText is what a drop-down shows for
// a value that matches none (only pixel aspect ratios have such values).
template <class T>
struct EnumTable;

#define SV_DECLARE_ENUM_TABLE(T)                                                                                \
    template <>                                                                                                 \
    struct EnumTable<T> {                                                                                       \
        static const EnumEntry<T>* Entries();                                                                   \
        static int Count();                                                                                     \
        static std::string OtherText();                                                                         \
    }
SV_DECLARE_ENUM_TABLE(TaskType);
SV_DECLARE_ENUM_TABLE(ExportModel);
SV_DECLARE_ENUM_TABLE(PixelAspectRatio);
SV_DECLARE_ENUM_TABLE(segm::TransformClass);
SV_DECLARE_ENUM_TABLE(segm::MotionEstimation);
SV_DECLARE_ENUM_TABLE(Alignment);
SV_DECLARE_ENUM_TABLE(AlphaInterpretation);
SV_DECLARE_ENUM_TABLE(Still);
#undef SV_DECLARE_ENUM_TABLE

template <class T>
concept EnumeratedValue = requires { EnumTable<T>::Count(); };

// Equality of shown values: exact for numbers, enumerations and spans, all
// six numbers of an affine, proportions (without overflow) for pixel aspect
// ratios; these are the operators of the types themselves.
template <class T>
bool ValuesEqual(const T& a, const T& b)
{
    return a == b;
}

// --- objects -------------------------------------------------------------------------------

class EditableObject {
public:
    virtual ~EditableObject() = default;
    // The map of the object's class.
    virtual PropertyMap& GetProperties() = 0;
    // "Composition", "Segment", "Overlay".
    virtual std::string GetCaption() const = 0;
};

// One map per interface class I, filled on the first call by the class's
// static BuildProperties (PropertyMap&). The map does not own the
// descriptors: they are static objects.
template <class I, class Base = EditableObject>
class Editable : public Base {
public:
    PropertyMap& GetProperties() override
    {
        // Function-local, so that it exists whichever source file asks first.
        static PropertyMap map;
        static bool filled = false;
        if (!filled) {
            filled = true;
            I::BuildProperties(map);
        }
        return map;
    }
};

// --- descriptors ------------------------------------------------------------------------------

class Property {
public:
    Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
    virtual ~Property() = default;

    virtual std::string GetHint(const ObjectList& objects) const
    {
        (void)objects;
        return {};
    }
    virtual void SetHint(const std::string& hint) { (void)hint; }
    // A new control that edits this property on these objects; null when the
    // row has no control of its own.
    virtual PropertyControl* CreateControl(const ObjectList& objects)
    {
        (void)objects;
        return nullptr;
    }
    // Deletes a control made by CreateControl; null is ignored.
    virtual void DestroyControl(PropertyControl* control);
    virtual void UpdateControlState(const ObjectList& objects, PropertyControl* control) const
    {
        (void)objects, (void)control;
    }
    virtual PropertyMap* GetChildren() { return nullptr; }
    virtual bool GetGroupFlag() const { return false; }
    virtual bool Accepts(EditableObject* object) const = 0;
};

template <class T>
class TypedPropertyBase : public Property {
public:
    using value_type = T;
    // Defined only for objects the property accepts.
    virtual T GetValue(EditableObject* object) const = 0;
    virtual void SetValue(EditableObject* object, T value) = 0;
};

template <class T>
class EnumPropertyBase : public TypedPropertyBase<T> {
public:
    virtual const EnumEntry<T>* GetEntry(int index) const { return EnumTable<T>::Entries() + index; }
    virtual std::string GetOtherText() const { return EnumTable<T>::OtherText(); }
    virtual int GetEntryCount() const { return EnumTable<T>::Count(); }
};

// Rows shown under this one, not owned; a group flag and a stored hint.
template <class B>
class PropertyGroup : public B {
public:
    explicit PropertyGroup(bool flag = false, std::string hint = {}) : flag_(flag), hint_(std::move(hint)) {}

    void AddChild(const std::string& caption, Property* child) { children_[caption] = child; }
    std::string GetHint(const ObjectList& objects) const override
    {
        (void)objects;
        return hint_;
    }
    void SetHint(const std::string& hint) override { hint_ = hint; }
    PropertyMap* GetChildren() override { return &children_; }
    bool GetGroupFlag() const override { return flag_; }
    // True when every child accepts the object (so for an empty group).
    bool Accepts(EditableObject* object) const override
    {
        for (const auto& [caption, child] : children_)
            if (!child->Accepts(object))
                return false;
        return true;
    }

private:
    PropertyMap children_;
    bool flag_;
    std::string hint_;
};

// A structured value edited through element rows it owns.
template <class T, class B>
class CompositeProperty : public B {
public:
    CompositeProperty();
    ~CompositeProperty() override
    {
        for (auto& [caption, element] : elements_)
            delete element;
    }
    PropertyMap* GetChildren() override { return &elements_; }

private:
    PropertyMap elements_;
};

template <class T>
class TypedProperty;

template <class T>
struct TypedPropertyBaseOf {
    using type = std::conditional_t<EnumeratedValue<T>, EnumPropertyBase<T>, TypedPropertyBase<T>>;
};
template <>
struct TypedPropertyBaseOf<segm::MotionEstimation> {
    using type = PropertyGroup<EnumPropertyBase<segm::MotionEstimation>>;
};
template <>
struct TypedPropertyBaseOf<My::Span> {
    using type = CompositeProperty<My::Span, TypedPropertyBase<My::Span>>;
};
template <>
struct TypedPropertyBaseOf<types::basic_affine<double>> {
    using type = CompositeProperty<types::basic_affine<double>, TypedPropertyBase<types::basic_affine<double>>>;
};
template <>
struct TypedPropertyBaseOf<PixelAspectRatio> {
    using type = CompositeProperty<PixelAspectRatio, EnumPropertyBase<PixelAspectRatio>>;
};

// Adds the control of the value type: a text field for numbers, a check box
// for bool, a drop-down for enumerations and pixel aspect ratios, none for
// spans and affines (their element rows have theirs).
template <class T>
class TypedProperty : public TypedPropertyBaseOf<T>::type {
public:
    using base_type = typename TypedPropertyBaseOf<T>::type;
    using base_type::base_type;
    PropertyControl* CreateControl(const ObjectList& objects) override;
};

// One member of a structured value, read and written through its owner: an
// edit of one member is one change of the whole value.
template <class T, class E>
class CompositeElementProperty : public TypedProperty<E> {
public:
    CompositeElementProperty(TypedPropertyBase<T>* owner, E T::*member) : owner_(owner), member_(member) {}

    E GetValue(EditableObject* object) const override { return owner_->GetValue(object).*member_; }
    void SetValue(EditableObject* object, E value) override
    {
        T whole = owner_->GetValue(object);
        whole.*member_ = value;
        owner_->SetValue(object, whole);
    }
    bool Accepts(EditableObject* object) const override { return owner_->Accepts(object); }
    std::string GetHint(const ObjectList& objects) const override
    {
        (void)objects;
        return hint_;
    }
    void SetHint(const std::string& hint) override { hint_ = hint; }

private:
    TypedPropertyBase<T>* owner_;
    E T::*member_;
    std::string hint_;
};

template <class T, class B>
CompositeProperty<T, B>::CompositeProperty()
{
    auto* self = static_cast<TypedPropertyBase<T>*>(this);
    auto add = [&](const char* caption, auto member) {
        using E = std::remove_reference_t<decltype(std::declval<T&>().*member)>;
        elements_[caption] = new CompositeElementProperty<T, E>(self, member);
    };
    if constexpr (std::is_same_v<T, My::Span>) {
        add("From", &My::Span::first);
        add("To", &My::Span::last);
    } else if constexpr (std::is_same_v<T, PixelAspectRatio>) {
        add("x", &PixelAspectRatio::num);
        add("y", &PixelAspectRatio::den);
    } else {
        using A = types::basic_affine<double>;
        add("x", &A::x);
        add("y", &A::y);
        add("xx", &A::xx);
        add("xy", &A::xy);
        add("yx", &A::yx);
        add("yy", &A::yy);
    }
}

// A stored hint, and acceptance of the objects that are an I.
template <class I, class T>
class SimplePropertyBase : public TypedProperty<T> {
public:
    explicit SimplePropertyBase(std::string hint = {}) : hint_(std::move(hint)) {}
    std::string GetHint(const ObjectList& objects) const override
    {
        (void)objects;
        return hint_;
    }
    void SetHint(const std::string& hint) override { hint_ = hint; }
    bool Accepts(EditableObject* object) const override { return dynamic_cast<I*>(object) != nullptr; }

protected:
    static I& Cast(EditableObject* object) { return dynamic_cast<I&>(*object); }

private:
    std::string hint_;
};

template <class I, class T>
class SimpleProperty : public SimplePropertyBase<I, T> {
public:
    using Getter = T (I::*)() const;
    using Setter = void (I::*)(T);
    SimpleProperty(Getter getter, Setter setter, std::string hint = {})
        : SimplePropertyBase<I, T>(std::move(hint)), getter_(getter), setter_(setter) {}

    T GetValue(EditableObject* object) const override { return (this->Cast(object).*getter_)(); }
    void SetValue(EditableObject* object, T value) override { (this->Cast(object).*setter_)(value); }

private:
    Getter getter_;
    Setter setter_;
};

template <class I, class T>
class SimplePropertyRef : public SimplePropertyBase<I, T> {
public:
    using Getter = const T& (I::*)() const;
    using Setter = void (I::*)(const T&);
    SimplePropertyRef(Getter getter, Setter setter, std::string hint = {})
        : SimplePropertyBase<I, T>(std::move(hint)), getter_(getter), setter_(setter) {}

    T GetValue(EditableObject* object) const override { return (this->Cast(object).*getter_)(); }
    void SetValue(EditableObject* object, T value) override { (this->Cast(object).*setter_)(value); }

private:
    Getter getter_;
    Setter setter_;
};

void SetControlState(PropertyControl* control, ControlState state);

template <class P>
class ReadOnlyProperty : public P {
public:
    using P::P;
    void UpdateControlState(const ObjectList& objects, PropertyControl* control) const override
    {
        (void)objects;
        SetControlState(control, StateReadOnly);
    }
};

template <class I, class T>
class SimpleReadOnlyProperty : public ReadOnlyProperty<SimpleProperty<I, T>> {
public:
    SimpleReadOnlyProperty(typename SimpleProperty<I, T>::Getter getter, std::string hint = {})
        : ReadOnlyProperty<SimpleProperty<I, T>>(getter, nullptr, std::move(hint)) {}
    void SetValue(EditableObject* object, T value) override { (void)object, (void)value; }
};

// Hint, control and state from A; children and group flag from B.
template <class A, class B>
class ComplexProperty : public Property {
public:
    ComplexProperty(A* a, B* b) : a_(a), b_(b) {}

    std::string GetHint(const ObjectList& objects) const override { return a_->GetHint(objects); }
    void SetHint(const std::string& hint) override { a_->SetHint(hint); }
    PropertyControl* CreateControl(const ObjectList& objects) override { return a_->CreateControl(objects); }
    void DestroyControl(PropertyControl* control) override { a_->DestroyControl(control); }
    void UpdateControlState(const ObjectList& objects, PropertyControl* control) const override
    {
        a_->UpdateControlState(objects, control);
    }
    PropertyMap* GetChildren() override { return b_->GetChildren(); }
    bool GetGroupFlag() const override { return b_->GetGroupFlag(); }
    bool Accepts(EditableObject* object) const override { return a_->Accepts(object) && b_->Accepts(object); }

private:
    A* a_;
    B* b_;
};

// --- controls -----------------------------------------------------------------------------------

// What the editor drives in every control.
class PropertyControl {
public:
    PropertyControl() = default;
    PropertyControl(const PropertyControl&) = delete;
    PropertyControl& operator=(const PropertyControl&) = delete;
    virtual ~PropertyControl() = default;

    // Text field: applies the edit text; check box: toggles; drop-down:
    // nothing. A rejected text throws std::runtime_error
    // "Invalid property value" and changes nothing.
    virtual void Commit() = 0;
    // Text field: drops the edit text; the others: nothing.
    virtual void Cancel() = 0;
    // Stored only when it changes; the widget around reads it.
    virtual void SetState(ControlState state) { state_ = state; }
    ControlState GetState() const { return state_; }

private:
    ControlState state_ = StateEditable;
};

class TextPropertyControl : public PropertyControl {
public:
    // The common value as text; false (text left empty) when the objects
    // disagree.
    virtual bool GetValueText(std::string& text) const = 0;
    // Applies the text to every object, or throws "Invalid property value".
    virtual void SetValueText(const std::string& text) = 0;

    // The edit box: opened with the shown text, typed into, then committed
    // or cancelled; either way it is closed. Without an open box, Commit
    // and Cancel do nothing.
    void BeginEdit();
    void SetEditText(const std::string& text) { edit_text_ = text; }
    const std::string& GetEditText() const { return edit_text_; }
    bool IsEditing() const { return editing_; }
    void Commit() override;
    void Cancel() override;

private:
    std::string edit_text_;
    bool editing_ = false;
};

class DropDownPropertyControl : public PropertyControl {
public:
    virtual int GetItemCount() const = 0;
    // As stored: "&&" stands for one ampersand (see ItemLabel).
    virtual std::string GetItemText(int index) const = 0;
    virtual std::string GetOtherItemText() const = 0;
    // The entry of the common value (-1 for none); false when the objects
    // disagree.
    virtual bool GetCurrentIndex(int& index) const = 0;
    // -1 does nothing.
    virtual void SelectItem(int index) = 0;

    void Commit() override {}
    void Cancel() override {}
    // The text the list shows for an item: "&&" becomes "&".
    static std::string ItemLabel(const std::string& text);
};

class CheckPropertyControl : public PropertyControl {
public:
    virtual bool GetCommonBool(bool& value) const = 0;
    virtual void ApplyBool(bool value) = 0;
    // True when the objects disagree, else the negation of their value.
    void Commit() override;
    void Cancel() override {}
};

// The property a control edits and its own copy of the object list.
template <class T>
struct PropertyBinding {
    TypedPropertyBase<T>* property;
    ObjectList objects;
};

// The value all objects share; false for an empty list or any difference.
template <class T>
bool GetCommonValue(const PropertyBinding<T>& binding, T& value)
{
    bool found = false;
    for (EditableObject* object : binding.objects) {
        T v = binding.property->GetValue(object);
        if (!found) {
            value = v;
            found = true;
        } else if (!ValuesEqual(v, value)) {
            return false;
        }
    }
    return found;
}

// SetValue on every object, in list order.
template <class T>
void ApplyValue(const PropertyBinding<T>& binding, const T& value)
{
    for (EditableObject* object : binding.objects)
        binding.property->SetValue(object, value);
}

// Text forms of the numeric types: written with a default stream (6
// significant digits for floating values, float widened to double); read
// as int for both integer types, float, double, the whole text or nothing.
std::string FormatPropertyValue(int value);
std::string FormatPropertyValue(unsigned value);
std::string FormatPropertyValue(double value);
inline std::string FormatPropertyValue(float value) { return FormatPropertyValue(static_cast<double>(value)); }
int ParseIntProperty(const std::string& text);
// 0 to 2147483647.
unsigned ParseUnsignedProperty(const std::string& text);
float ParseFloatProperty(const std::string& text);
double ParseDoubleProperty(const std::string& text);

template <class T>
T ParsePropertyValue(const std::string& text)
{
    if constexpr (std::is_same_v<T, int>)
        return ParseIntProperty(text);
    else if constexpr (std::is_same_v<T, unsigned>)
        return ParseUnsignedProperty(text);
    else if constexpr (std::is_same_v<T, float>)
        return ParseFloatProperty(text);
    else
        return ParseDoubleProperty(text);
}

template <class T, class Base>
class TypedPropertyControlBase : public Base {
public:
    TypedPropertyControlBase(TypedPropertyBase<T>* property, const ObjectList& objects) : binding_{property, objects} {}
    const PropertyBinding<T>& GetBinding() const { return binding_; }

protected:
    PropertyBinding<T> binding_;
};

template <class T>
class TypedPropertyControl : public TypedPropertyControlBase<T, TextPropertyControl> {
public:
    using TypedPropertyControlBase<T, TextPropertyControl>::TypedPropertyControlBase;
    bool GetValueText(std::string& text) const override
    {
        T value{};
        if (!GetCommonValue(this->binding_, value))
            return false;
        text = FormatPropertyValue(value);
        return true;
    }
    void SetValueText(const std::string& text) override { ApplyValue(this->binding_, ParsePropertyValue<T>(text)); }
};

template <>
class TypedPropertyControl<bool> : public TypedPropertyControlBase<bool, CheckPropertyControl> {
public:
    using TypedPropertyControlBase<bool, CheckPropertyControl>::TypedPropertyControlBase;
    bool GetCommonBool(bool& value) const override { return GetCommonValue(binding_, value); }
    void ApplyBool(bool value) override { ApplyValue(binding_, value); }
};

template <class T>
class EnumPropertyControl : public TypedPropertyControlBase<T, DropDownPropertyControl> {
public:
    EnumPropertyControl(EnumPropertyBase<T>* property, const ObjectList& objects)
        : TypedPropertyControlBase<T, DropDownPropertyControl>(property, objects), enum_(property) {}

    int GetItemCount() const override { return enum_->GetEntryCount(); }
    std::string GetItemText(int index) const override { return enum_->GetEntry(index)->name; }
    std::string GetOtherItemText() const override { return enum_->GetOtherText(); }
    // The first entry equal to the common value (by proportions for a pixel
    // aspect ratio, so the first preset of the same shape wins).
    bool GetCurrentIndex(int& index) const override
    {
        index = -1;
        T value{};
        if (!GetCommonValue(this->binding_, value))
            return false;
        for (int i = 0; i < GetItemCount(); ++i)
            if (ValuesEqual(enum_->GetEntry(i)->value, value)) {
                index = i;
                break;
            }
        return true;
    }
    void SelectItem(int index) override
    {
        if (index < 0 || index >= GetItemCount())
            return;
        ApplyValue(this->binding_, enum_->GetEntry(index)->value);
    }

private:
    EnumPropertyBase<T>* enum_;
};

template <class T>
PropertyControl* TypedProperty<T>::CreateControl(const ObjectList& objects)
{
    if constexpr (std::is_same_v<T, My::Span> || std::is_same_v<T, types::basic_affine<double>>) {
        (void)objects;
        return nullptr;
    } else if constexpr (EnumeratedValue<T>) {
        return new EnumPropertyControl<T>(this, objects);
    } else {
        return new TypedPropertyControl<T>(this, objects);
    }
}

// --- undoable changes of one value ---------------------------------------------------------------

// Do reads the old value, writes the new one and reports a change only when
// the value read back differs; a value equal to the current one (or clamped
// to it) therefore leaves no undo step. When Set throws, the old value is
// written back before the error goes on. Redo is Do again. SetArg is how
// Set takes the value: by value or by const reference.
template <class T, class SetArg>
class BasicChangeValueAction : public Action {
public:
    BasicChangeValueAction(const T& value, std::string name) : new_value_(value), name_(std::move(name)) {}

    bool Do() override
    {
        old_value_ = Get();
        try {
            Set(new_value_);
        } catch (...) {
            restore();
            throw;
        }
        return !ValuesEqual(Get(), old_value_);
    }
    void Undo() override { Set(old_value_); }
    std::string GetName() const override { return name_; }
    const T& GetNewValue() const { return new_value_; }

protected:
    virtual T Get() const = 0;
    virtual void Set(SetArg value) = 0;

private:
    void restore()
    {
        try {
            if (!ValuesEqual(Get(), old_value_))
                Set(old_value_);
        } catch (...) {
            // The first error is the one to report.
        }
    }

    T new_value_;
    T old_value_{};
    std::string name_;
};

template <class T>
class ChangeValueAction : public BasicChangeValueAction<T, T> {
public:
    using BasicChangeValueAction<T, T>::BasicChangeValueAction;
};

// The same for a value passed by reference.
template <class T>
class ChangeValueByRefAction : public BasicChangeValueAction<T, const T&> {
public:
    using BasicChangeValueAction<T, const T&>::BasicChangeValueAction;
};

// --- the property editor's frame numbers ---------------------------------------------------------

// value + by, kept inside int: the editor shows frames shifted by the start
// frame and subtracts it again from what is typed, whatever was typed.
int ShiftFrame(int value, long long by);
inline My::Span ShiftSpan(My::Span span, long long by)
{
    return My::Span(ShiftFrame(span.first, by), ShiftFrame(span.last, by));
}
