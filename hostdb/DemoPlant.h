#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/DateTime.h"

namespace morva::db {
class Connection;
}

namespace morva::hostdb {

struct DemoOptions {
  DateTime date = DateTime::Now().DateOnly();  // the demo's slaughter day
  int days = 3;              // days of data, the demo day included (the others are history)
  int animalsPerDay = 120;    // heads slaughtered per day, both companies together
  uint64_t seed = 1;         // the same seed gives the same data
  std::string station;       // this workstation's name, given its own station rows
  std::string ecotraceUrl = "http://127.0.0.1:18087";  // base URL of the substitute service
  DateTime now = DateTime::Now();  // the demo day's records already registered are not later
};

struct DemoSummary {
  int64_t lots = 0, documents = 0, records = 0, anomalies = 0;
  // Numbers of the demo day that show a rule: (what it shows, the number to read).
  std::vector<std::pair<std::string, std::string>> examples;
};

// Fills a substitute host database (created, empty of plant data) with a slaughter plant:
// two companies and their parameters, stations, reference lists, destinations and their
// rules, label layouts, the EcoTrace configuration, and per day the schedule with purchase
// orders, receptions, pens, GTAs and D.I.A. documents; the days before the demo day fully
// slaughtered. One transaction: a killed load leaves nothing of itself; `progress` receives a
// short line after each day.
DemoSummary LoadDemoPlant(db::Connection& connection, const DemoOptions& options,
                          const std::function<void(const std::string&)>& progress = {});

// What LoadDemoDatabase does with a database that already holds a plant.
enum class ExistingPlant { Refuse, Replace, Keep };

// Creates the substitute host database where it has no tables, and loads the demo plant,
// all in one transaction under the loaders' lock: a load killed at any moment leaves either
// the database as it was or a complete new one, and a second loader at once waits for the
// first and then finds its plant. Gives nothing when `existing` is Keep and a plant is there;
// raises MorvaError for Refuse.
std::optional<DemoSummary> LoadDemoDatabase(db::Connection& connection, const std::string& rolePassword,
                                            const DemoOptions& options, ExistingPlant existing,
                                            const std::function<void(const std::string&)>& progress = {});

}  // namespace morva::hostdb
