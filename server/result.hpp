#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace signalserver {

// An error text, or none. Nothing in the server throws across modules; failures travel as these.
using Err = std::optional<std::string>;

// A value or an error text.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  static Result failure(std::string text) { return Result(Failure{std::move(text)}); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  struct Failure {
    std::string text;
  };
  explicit Result(Failure f) : v_(std::move(f)) {}
  std::variant<T, Failure> v_;
};

}  // namespace signalserver
