/*
 * Checks that the notifier passes posts and sends on to its port, whose three functions get a
 * Window as their context and record into it what arrives. Clearing the window's alive flag makes
 * all three answer 0, as a window that is gone would.
 */
#include "clientapi/port_host_notifier.h"

#include <gtest/gtest.h>

#include <vector>

using namespace netmoor;

namespace {

struct Window {
  bool alive = true;
  std::vector<std::pair<bool, uintptr_t>> got;  // (sent, wparam)
};

int Post(void* context, uint32_t, uintptr_t wparam, intptr_t) {
  auto* w = static_cast<Window*>(context);
  if (!w->alive) return 0;
  w->got.emplace_back(false, wparam);
  return 1;
}

intptr_t Send(void* context, uint32_t, uintptr_t wparam, intptr_t) {
  auto* w = static_cast<Window*>(context);
  if (!w->alive) return 0;
  w->got.emplace_back(true, wparam);
  // A value only this function gives, so the test sees that send hands back the port's own answer.
  return 42;
}

int Valid(void* context) { return static_cast<Window*>(context)->alive ? 1 : 0; }

}  // namespace

TEST(PortHostNotifier, PostsAndSendsThroughThePortUntilReleased) {
  Window window;
  PortHostNotifier host(MessagePort{&window, Post, Send, Valid});
  EXPECT_TRUE(host.isValid());
  EXPECT_TRUE(host.post(WM_NET_EVENT, event::kConnection, 0));
  EXPECT_EQ(host.send(WM_NET_EVENT, event::kNewUser, 0), 42);
  host.releaseSends();
  EXPECT_EQ(host.send(WM_NET_EVENT, event::kUserInfo, 0), 0);
  EXPECT_TRUE(host.post(WM_NET_EVENT, event::kLogin, 9));  // posting still works
  // The kUserInfo send is missing from the list: after releaseSends it was answered with 0 and
  // never reached the port.
  EXPECT_EQ(window.got, (std::vector<std::pair<bool, uintptr_t>>{
                            {false, event::kConnection}, {true, event::kNewUser}, {false, event::kLogin}}));

  window.alive = false;
  EXPECT_FALSE(host.isValid());
  EXPECT_FALSE(host.post(WM_NET_EVENT, 1, 0));

  // With an empty port each call must answer false or 0 by itself.
  PortHostNotifier none(MessagePort{});
  EXPECT_FALSE(none.isValid());
  EXPECT_FALSE(none.post(WM_NET_EVENT, 1, 0));
  EXPECT_EQ(none.send(WM_NET_EVENT, 1, 0), 0);
}
