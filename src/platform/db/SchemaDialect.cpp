#include "platform/db/SchemaDialect.h"

#include "platform/core/Texto.h"

namespace morva::db {

namespace {

// Whether `names` holds `name`, in any case.
bool Lists(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (SameText(n, name)) return true;
  return false;
}

}  // namespace

bool SchemaDialect::IsSchema(std::string_view name) const { return Lists(schemas, name); }

bool SchemaDialect::IsSchemaRoutine(std::string_view schema, std::string_view name) const {
  return Lists(schemaRoutines, std::string(schema) + "." + std::string(name));
}

bool SchemaDialect::IsAutonomousRoutine(std::string_view dottedName) const {
  return Lists(autonomousRoutines, dottedName);
}

bool SchemaDialect::IsRelaxedRoutine(std::string_view dottedName) const { return Lists(relaxedRoutines, dottedName); }

const std::shared_ptr<const SchemaDialect>& PlainSchemaDialect() {
  static const std::shared_ptr<const SchemaDialect> plain = std::make_shared<SchemaDialect>();
  return plain;
}

}  // namespace morva::db
