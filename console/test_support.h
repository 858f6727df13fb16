// Test support: a fresh in-memory console, and the program's global state
// put back after each test.
//
// The program keeps its state in globals for the whole run, as it has one
// run per process. A test that runs part of the program saves the record
// and the shared state first and restores them afterwards, so tests stay
// independent of each other and of their order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/memory_device.h"
#include "console/run_end.h"
#include "record/record.h"

namespace console::testing {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Keys for the script: "x" a character, or a named key such as "PgDn",
  // "F1", "Esc", "Enter", "C-c".
  void keys(std::initializer_list<std::string_view> names);

  // The screen as 25 lines of text.
  std::string screen() const { return VIDEO.text(); }
  std::string row(int r) const;

  MemoryDevice device;

 private:
  record::StoredData saved_record_{};
};

Key named_key(std::string_view name);

// Builds a document of n body lines "Line 001" ... under the title, for
// paging tests.
void load_numbered_document(int maxent, std::string_view title = "Numbered document");

}  // namespace console::testing
