#include "signal_shared.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// What the handler found, for each of the two forms of the pointer: the
// lock-free atomic one and the flag with a slot.
template <bool kLockFree>
struct Shared {
  static constexpr bool kPointerIsLockFree = kLockFree;
  static inline SignalSharedPointer<int, kLockFree> pointer;
  static inline int* seen = nullptr;
  static void handler(int sig) {
    seen = pointer.load();
    std::signal(sig, handler);  // Windows puts the default action back first
  }
};

template <typename Form>
class SignalSharedPointerTest : public testing::Test {};

using Forms = testing::Types<Shared<true>, Shared<false>>;
TYPED_TEST_SUITE(SignalSharedPointerTest, Forms);

// Each pointer stored is the one a handler then reads, and none after it is
// cleared: a raised signal's handler runs before raise returns.
TYPED_TEST(SignalSharedPointerTest, HandlerReadsWhatWasLastStored) {
  int first = 1, second = 2, unseen = 3;
  auto previous = std::signal(SIGTERM, TypeParam::handler);
  ASSERT_NE(previous, SIG_ERR);
  struct Step {
    int* stored;
  };
  for (const Step step :
       {Step{&first}, Step{nullptr}, Step{&second}, Step{&first}, Step{nullptr}}) {
    TypeParam::pointer.store(step.stored);
    TypeParam::seen = &unseen;
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(TypeParam::seen, step.stored);
    EXPECT_EQ(TypeParam::pointer.load(), step.stored);
  }
  std::signal(SIGTERM, previous);
}

TYPED_TEST(SignalSharedPointerTest, HoldsNoPointerBeforeAnyStore) {
  const SignalSharedPointer<int, TypeParam::kPointerIsLockFree> fresh;
  EXPECT_EQ(fresh.load(), nullptr);
}

}  // namespace
