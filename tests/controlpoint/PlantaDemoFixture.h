#pragma once

#include <cstdlib>

#include "hostdb/DemoPlant.h"
#include "tests/support/TestDatabase.h"

namespace morva::test {

// The demo plant of two days (60 heads a day) on a fresh database, seen from the demo's
// station without serial ports.
class PlantaDemoFixture : public BackendTest {
 protected:
  static DateTime Dia() { return DateTime::FromDate(2026, 12, 15); }
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    setenv("ClientName", "LINHA-03", 1);
    hostdb::DemoOptions o;
    o.date = Dia();
    o.days = 2;
    o.animalsPerDay = 60;
    resumo_ = hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
  }
  void TearDown() override { unsetenv("ClientName"); }
  hostdb::DemoSummary resumo_;
};

}  // namespace morva::test
