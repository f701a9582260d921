#pragma once
// How every layer of the program reports a step that can fail: a value, or the text of what went
// wrong. The text is what a log line or a reply shows, so it is written for the reader at the end
// (often Portuguese from the program's own texts), not a code to be looked up.
//
// There is deliberately no conversion to bool: with `if (auto err = step())` a reader cannot tell
// whether true means the value or the failure, and both habits existed here. Ask `ok()`.
#include <string>
#include <utility>
#include <variant>

// What a failed step returns: `return Failure{"sem tela"};`.
struct Failure {
  std::string text;
};

template <class T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Failure f) : v_(std::move(f)) {}

  bool ok() const { return v_.index() == 0; }
  const std::string& error() const { return std::get<1>(v_).text; }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Failure> v_;
};

// A step with nothing to give back but whether it worked: `return {};` on success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure f) : failed_(true), text_(std::move(f.text)) {}

  bool ok() const { return !failed_; }
  const std::string& error() const { return text_; }

 private:
  bool failed_ = false;
  std::string text_;
};
