// String arguments that carry text back across module boundaries.
//
// An exported function that produces text takes an IKSStringArgW& (or A)
// and fills it through the four virtual operations, so caller and callee
// never free each other's std::basic_string. The slot order of the virtual
// operations is part of the interface and must never change.
#ifndef KS_BASE_KS_STRING_ARG_H_
#define KS_BASE_KS_STRING_ARG_H_

#include <string>

namespace ks {
namespace base {

class IKSStringArgW {
 public:
  // Replaces the text. length -1 (any negative) means up to the terminator;
  // a null or empty text clears the string. Returns 1.
  virtual int assign(const wchar_t* text, int length) = 0;
  // Appends the text; returns 0 and changes nothing for a null or empty
  // text, else 1.
  virtual int append(const wchar_t* text, int length) = 0;
  virtual int length() const = 0;
  // The current text, always terminated; valid until the next change.
  virtual const wchar_t* text() const = 0;

 protected:
  ~IKSStringArgW() = default;
};

class IKSStringArgA {
 public:
  virtual int assign(const char* text, int length) = 0;
  virtual int append(const char* text, int length) = 0;
  virtual int length() const = 0;
  virtual const char* text() const = 0;

 protected:
  ~IKSStringArgA() = default;
};

namespace internal {

// The four operations over a string that lives elsewhere; the concrete
// classes below only decide where that string is.
template <typename Interface, typename String>
class StringArgOver : public Interface {
 public:
  using Char = typename String::value_type;

  int assign(const Char* text, int length) override {
    target_->clear();
    if (text != nullptr) target_->append(text, measure(text, length));
    return 1;
  }
  int append(const Char* text, int length) override {
    if (text == nullptr) return 0;
    const size_t n = measure(text, length);
    if (n == 0) return 0;
    target_->append(text, n);
    return 1;
  }
  int length() const override { return static_cast<int>(target_->size()); }
  const Char* text() const override { return target_->c_str(); }

  const String& str() const { return *target_; }

 protected:
  explicit StringArgOver(String* target) : target_(target) {}
  ~StringArgOver() = default;

 private:
  static size_t measure(const Char* text, int length) {
    return length < 0 ? std::char_traits<Char>::length(text) : static_cast<size_t>(length);
  }

  String* target_;  // not owned
};

// Owns its string. Copies re-point at their own copy.
template <typename Interface, typename String>
class OwnedStringArg : public StringArgOver<Interface, String> {
  using Base = StringArgOver<Interface, String>;

 public:
  OwnedStringArg() : Base(&value_) {}
  explicit OwnedStringArg(String value) : Base(&value_), value_(std::move(value)) {}
  OwnedStringArg(const OwnedStringArg& other) : Base(&value_), value_(other.value_) {}
  OwnedStringArg& operator=(const OwnedStringArg& other) {
    value_ = other.value_;
    return *this;
  }

 private:
  String value_;
};

}  // namespace internal

// Owns the text it receives.
class KSStringArgW : public internal::OwnedStringArg<IKSStringArgW, std::wstring> {
 public:
  using OwnedStringArg::OwnedStringArg;
};
class KSStringArgA : public internal::OwnedStringArg<IKSStringArgA, std::string> {
 public:
  using OwnedStringArg::OwnedStringArg;
};

// Writes into a caller's string, which must outlive this object.
class KSStringArgRefW : public internal::StringArgOver<IKSStringArgW, std::wstring> {
 public:
  explicit KSStringArgRefW(std::wstring& target) : StringArgOver(&target) {}
};
class KSStringArgRefA : public internal::StringArgOver<IKSStringArgA, std::string> {
 public:
  explicit KSStringArgRefA(std::string& target) : StringArgOver(&target) {}
};

}  // namespace base
}  // namespace ks

#endif  // KS_BASE_KS_STRING_ARG_H_
