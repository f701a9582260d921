#pragma once
// gtest checks of a Result that show the failure's text when they fail:
// ASSERT_TRUE(succeeded(step())), EXPECT_TRUE(failedWith(step(), "sem tela")).
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <string>

template <class T>
::testing::AssertionResult succeeded(const Result<T>& r) {
  if (r.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << r.error();
}

template <class T>
::testing::AssertionResult failedWith(const Result<T>& r, const std::string& text) {
  if (r.ok()) return ::testing::AssertionFailure() << "succeeded";
  if (r.error() != text) return ::testing::AssertionFailure() << "failed: " << r.error();
  return ::testing::AssertionSuccess();
}
