#pragma once
// Process-wide objects created on first use and destroyed at exit, in the reverse order of their
// creation. A class derives from Singleton<itself>, keeps its constructor private and befriends
// Singleton<itself>, so that Instance() is the only way to reach it.

template <typename T>
class Singleton {
 public:
  // The first call builds the object (safe against concurrent first calls); it lives until exit.
  static T& Instance() {
    static T instance;
    return instance;
  }

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 protected:
  Singleton() = default;
  ~Singleton() = default;
};
