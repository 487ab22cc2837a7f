#pragma once
// The accelerators for the whole application: a key of the accelerator table reaches the main
// dialog as its command, whichever window of the program has the keyboard, also a dialog nested in
// the main dialog. The key then goes nowhere else (no shortcut or mnemonic of that window fires).
#include <QObject>

#include <cstdint>
#include <optional>

class QKeyEvent;

class AcceleratorFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The command of the table for a key event; nullopt for any other key.
std::optional<int32_t> AcceleratorCommandOf(const QKeyEvent& event);

// Installs the filter on the application (once; it lives as long as the application).
void InstallAccelerators();
