#pragma once
// What crosses the Java bridge: Java objects (shared handles, null when empty) and the argument
// and result values of calls — null, bool, int, string or object. Bridge failures (a missing
// class, method or field, a call on a null object, an exception thrown in Java) are JavaError.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace keel::engine {

class JavaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A backend's own representation of one Java object.
class JavaObjectImpl {
public:
    virtual ~JavaObjectImpl() = default;
    virtual std::string ClassName() const = 0;
};

// A Java object, shared by copy; the Java side keeps it alive as long as a copy exists.
class JavaObject {
public:
    JavaObject() = default;
    explicit JavaObject(std::shared_ptr<JavaObjectImpl> impl) : impl_(std::move(impl)) {}

    bool IsNull() const { return impl_ == nullptr; }
    explicit operator bool() const { return !IsNull(); }
    // The Java class name with dots ("android.widget.Toast"); "null" for the null object.
    std::string ClassName() const { return impl_ ? impl_->ClassName() : "null"; }
    JavaObjectImpl* Impl() const { return impl_.get(); }
    bool operator==(const JavaObject& other) const { return impl_ == other.impl_; }

private:
    std::shared_ptr<JavaObjectImpl> impl_;
};

class JavaValue {
public:
    using Storage = std::variant<std::monostate, bool, int32_t, std::string, JavaObject>;

    JavaValue() = default;
    JavaValue(std::nullptr_t) {}                                  // NOLINT(google-explicit-constructor)
    JavaValue(bool value) : value_(value) {}                      // NOLINT(google-explicit-constructor)
    JavaValue(int32_t value) : value_(value) {}                   // NOLINT(google-explicit-constructor)
    JavaValue(std::string value) : value_(std::move(value)) {}    // NOLINT(google-explicit-constructor)
    JavaValue(const char* value) : value_(std::string(value)) {}  // NOLINT(google-explicit-constructor)
    JavaValue(JavaObject value)  // NOLINT(google-explicit-constructor)
        : value_(value ? Storage(std::move(value)) : Storage()) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsBool() const { return std::holds_alternative<bool>(value_); }
    bool IsInt() const { return std::holds_alternative<int32_t>(value_); }
    bool IsString() const { return std::holds_alternative<std::string>(value_); }
    bool IsObject() const { return std::holds_alternative<JavaObject>(value_); }

    // Each throws JavaError when the value holds something else; AsObject gives the null object
    // for null.
    bool AsBool() const { return As<bool>("a bool"); }
    int32_t AsInt() const { return As<int32_t>("an int"); }
    const std::string& AsString() const { return As<std::string>("a string"); }
    JavaObject AsObject() const {
        if (IsNull()) return {};
        return As<JavaObject>("an object");
    }
    const Storage& Get() const { return value_; }
    bool operator==(const JavaValue& other) const = default;

private:
    template <class T>
    const T& As(const char* what) const {
        if (const T* held = std::get_if<T>(&value_)) return *held;
        throw JavaError(std::string("the Java value is not ") + what);
    }

    Storage value_;
};

}  // namespace keel::engine
