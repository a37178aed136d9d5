#include "platform/db/SchemaDialect.h"

#include "platform/core/Texto.h"

namespace morva::db {

bool SchemaDialect::IsSchema(std::string_view name) const {
  for (const std::string& s : schemas)
    if (SameText(s, name)) return true;
  return false;
}

bool SchemaDialect::IsSchemaRoutine(std::string_view schema, std::string_view name) const {
  const std::string qualified = std::string(schema) + "." + std::string(name);
  for (const std::string& r : schemaRoutines)
    if (SameText(r, qualified)) return true;
  return false;
}

bool SchemaDialect::IsAutonomousRoutine(std::string_view dottedName) const {
  for (const std::string& r : autonomousRoutines)
    if (SameText(r, dottedName)) return true;
  return false;
}

bool SchemaDialect::IsRelaxedRoutine(std::string_view dottedName) const {
  for (const std::string& r : relaxedRoutines)
    if (SameText(r, dottedName)) return true;
  return false;
}

const std::shared_ptr<const SchemaDialect>& PlainSchemaDialect() {
  static const std::shared_ptr<const SchemaDialect> plain = std::make_shared<SchemaDialect>();
  return plain;
}

}  // namespace morva::db
