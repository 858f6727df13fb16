// The fixture of every test that runs part of the program: a fresh
// in-memory console, and the program's globals as a run starts with them,
// put back as they were after the test.
//
// The program keeps its state in globals for the whole run, as it has one
// run per process. The fixture saves the record and the run's shared state
// whole (state::Snapshot, taken from the one list that defines the
// globals, so that a new global cannot be left out), gives the test the
// state of a fresh run, and restores everything afterwards: tests stay
// independent of each other and of their order.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/memory_device.h"
#include "console/run_end.h"
#include "record/record.h"
#include "state/state.h"

namespace test_support {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh run in the same test: everything as at the start of the test.
  void restart();

  // Keys for the script: "x" a character, or a named key such as "PgDn",
  // "F1", "Esc", "Enter", "C-c" (keys.h).
  void keys(std::initializer_list<std::string_view> names);

  // Runs the program on the device after the keys. The run ends at the end
  // of the script (code MemoryDevice::kScriptEnded, the screen as it was at
  // the last wait), or however the program ends it.
  console::RunEnded run(std::initializer_list<std::string_view> names);

  // The screen as 25 lines of text, and one of its rows.
  std::string screen() const { return console::VIDEO.text(); }
  std::string row(int r) const;

  console::MemoryDevice device;

 private:
  record::StoredData saved_record_{};
  state::Snapshot saved_state_{};
};

// How f ended the run, or {-1, "returned"} when it returned.
console::RunEnded run_end_of(const std::function<void()>& f);

}  // namespace test_support
